#include "platform/image_file_steps.hpp"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>

#include "platform/windows/file_handle_identity.hpp"
#include "platform/windows/file_rules.hpp"
#include "platform/windows/input_handle.hpp"
#include "platform/windows/wide_name.hpp"

// The steps on Windows. Windows has no file without a name, but a file can
// be marked for deletion while it is open: the new file is marked as soon as
// it exists, so that whatever ends the process before it is kept (a failed
// run, Ctrl-C, Ctrl-Break, the console window closed, the process killed)
// removes it with its last handle. A console event runs its handler on a
// thread of its own; the handler and the held steps take turns through one
// critical section, and the process ends with the handler holding it. The
// system calls the handler holding a lock of its own, which
// SetConsoleCtrlHandler waits for: the policy guards and releases the
// endings only outside the turns, never within them. The names cannot be
// exchanged in one step; the new file takes the output's name in one
// rename, with the found file's attributes and rules given to it
// beforehand (platform/windows/file_rules.hpp).

namespace {

struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    FileIdentity identity{};
    bool known = false; // identity holds the file's
};

OpenFile found;
OpenFile fresh;
bool foundOnDisk = false;
std::wstring hiddenName; // the new file's name beside the output
// The name that holds the found file (its final path, links followed), or
// where the output is to appear.
std::wstring outputName;
FileRules foundRules; // what the new file takes from the found one
bool likeFound = false;
void (*discardOnEnding)() = nullptr;

CRITICAL_SECTION turns;
INIT_ONCE turnsReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK initialiseTurns(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&turns);
    return TRUE;
}

void enterTurns() {
    InitOnceExecuteOnce(&turnsReady, initialiseTurns, nullptr, nullptr);
    EnterCriticalSection(&turns);
}

constexpr DWORD MAX_WRITE = 1 << 30;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The rename with POSIX semantics, which the headers name only for later
// targets than the program's.
constexpr auto FILE_RENAME_INFO_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
// Windows tells no block size apart from the volume's; NTFS takes 4 KiB.
constexpr std::uint64_t BLOCK_UNIT = 4096;

OpenFile& fileOf(ImageFile file) { return file == ImageFile::Found ? found : fresh; }

bool setDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool seekTo(HANDLE handle, std::uint64_t offset) {
    LARGE_INTEGER place{};
    place.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(handle, place, nullptr, FILE_BEGIN) != FALSE;
}

bool writeAll(HANDLE handle, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const DWORD part = static_cast<DWORD>(n < MAX_WRITE ? n : MAX_WRITE);
        DWORD put = 0;
        if (!WriteFile(handle, bytes, part, &put, nullptr) || put == 0) return false;
        bytes += put;
        n -= put;
    }
    return true;
}

bool setAllocation(HANDLE handle, std::uint64_t size) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation) != FALSE;
}

std::int64_t timeOf(const FILETIME& time) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

FILETIME fileTimeOf(std::int64_t time) {
    FILETIME result{};
    result.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time) & 0xFFFFFFFFU);
    result.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(time) >> 32);
    return result;
}

StepResult resultOf(DWORD error) {
    switch (error) {
    case ERROR_SUCCESS:
        return StepResult::Done;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return StepResult::NotAllowed;
    // Where the file system, or the system under it, has no such call (Wine
    // has no allocation apart from the end of the file).
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
    case ERROR_CALL_NOT_IMPLEMENTED:
        return StepResult::Unsupported;
    default:
        return StepResult::Failed;
    }
}

// The folder part of a name, with its last separator; empty for a name in
// the current folder.
std::wstring folderPartOf(const std::wstring& name) {
    const std::size_t separator = name.find_last_of(L"\\/:");
    return separator == std::wstring::npos ? std::wstring() : name.substr(0, separator + 1);
}

// The name a handle's file has, links followed; empty where it cannot tell.
std::wstring finalNameOf(HANDLE handle) {
    wchar_t name[32768];
    const DWORD length = GetFinalPathNameByHandleW(handle, name, sizeof name / sizeof name[0], FILE_NAME_NORMALIZED);
    return length == 0 || length >= sizeof name / sizeof name[0] ? std::wstring() : std::wstring(name, length);
}

// Marks the run's new file for deletion. A file that the folder made
// read-only (under Wine, a folder whose inherited rules give new files no
// write permission) refuses the mark, and deletion by its name as well: it
// is given the attributes it was created with, which lifts that, and marked
// again.
bool markNewFile(HANDLE handle) {
    if (setDeleteOnClose(handle, true)) return true;
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
    basic.FileAttributes = FILE_ATTRIBUTE_HIDDEN;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) && setDeleteOnClose(handle, true);
}

// Removes a file by its name only while the name still leads to that file.
bool removeByName(const std::wstring& name, const OpenFile& file) {
    FileIdentity named;
    if (!file.known || !identityOfName(name.c_str(), named) || !sameFile(file.identity, named)) return true;
    return DeleteFileW(name.c_str()) != FALSE;
}

// Opens the file by its name with access, only while the name leads to it.
StepResult openByName(const std::wstring& name, DWORD access, const OpenFile& file, HANDLE& handle) {
    handle = CreateFileW(name.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return resultOf(GetLastError()) == StepResult::NotAllowed ? StepResult::NotAllowed : StepResult::Failed;
    }
    FileIdentity opened;
    if (file.known && identityOfHandle(handle, opened) && sameFile(file.identity, opened)) return StepResult::Done;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return StepResult::Failed;
}

// Gives the file the name, replacing what stands there, with POSIX
// semantics: whoever holds the file replaced keeps it open, and the name
// changes hands in one step. Unsupported where the system (before Windows
// 10 1607) or the file system (FAT, many network shares) has no such rename.
StepResult renameReplacing(HANDLE file, const std::wstring& name) {
    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, name.c_str(), nameBytes + sizeof(wchar_t));
    if (SetFileInformationByHandle(file, FILE_RENAME_INFO_EX, rename, static_cast<DWORD>(buffer.size()))) {
        return StepResult::Done;
    }
    return resultOf(GetLastError());
}

BOOL WINAPI onEndingEvent(DWORD) {
    // Held to the end: no step follows the handler.
    enterTurns();
    if (discardOnEnding != nullptr) discardOnEnding();
    return FALSE; // the process ends, and the new file with its last handle
}

class WindowsImageFileSteps final : public ImageFileSteps {
public:
    void guardEndings(void (*discard)()) override {
        InitOnceExecuteOnce(&turnsReady, initialiseTurns, nullptr, nullptr);
        discardOnEnding = discard;
        SetConsoleCtrlHandler(onEndingEvent, TRUE);
    }

    void releaseEndings() override { SetConsoleCtrlHandler(onEndingEvent, FALSE); }

    void holdEndings() override { enterTurns(); }
    void letEndingsAct() override { LeaveCriticalSection(&turns); }

    FoundAtName openFound(const char* path) override {
        outputName = wideName(path);
        const DWORD attributes = GetFileAttributesW(outputName.c_str());
        // The read-only attribute refuses writing to everyone, administrators
        // included; asked here as well, a file system that maps it loosely
        // keeps the rule and the file stays untouched.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return FoundAtName::Unusable;
        }
        // Shared for writing and deleting, so that the new file's rules can
        // be read through a handle of their own, and the new file renamed
        // onto it.
        const HANDLE handle =
            CreateFileW(outputName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FoundAtName::Nothing
                                                                                  : FoundAtName::Unusable;
        }
        enterTurns();
        found.handle = handle;
        foundOnDisk = GetFileType(handle) == FILE_TYPE_DISK;
        found.known = identityOfHandle(handle, found.identity);
        LeaveCriticalSection(&turns);
        if (!foundOnDisk) return FoundAtName::Other;
        // A link is kept: the file it leads to is replaced in that file's folder.
        const std::wstring finalName = finalNameOf(handle);
        if (!finalName.empty()) outputName = finalName;
        return FoundAtName::Regular;
    }

    bool foundIsInput() override {
        FileIdentity input;
        return found.known && identityOfHandle(inputHandle(), input) && mayBeSameFile(found.identity, input);
    }

    bool describe(ImageFile file, FileState& state) override {
        const HANDLE handle = fileOf(file).handle;
        state = FileState{};
        if (file == ImageFile::Found && !foundOnDisk) return true; // a device or a pipe keeps nothing
        BY_HANDLE_FILE_INFORMATION information{};
        FILE_STANDARD_INFO standard{};
        FILETIME accessed{};
        FILETIME written{};
        if (!GetFileInformationByHandle(handle, &information) ||
            !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
            !GetFileTime(handle, nullptr, &accessed, &written)) {
            return false;
        }
        state.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
        state.allocated = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
        state.blockUnit = BLOCK_UNIT;
        state.links = information.nNumberOfLinks;
        state.keepsData = true;
        state.times = {{timeOf(accessed), 0}, {timeOf(written), 0}};
        return true;
    }

    bool copyOnWrite(ImageFile) override { return false; }

    bool freeSpace(ImageFile, std::uint64_t& bytes) override {
        ULARGE_INTEGER available{};
        const std::wstring folder = folderPartOf(outputName);
        if (!GetDiskFreeSpaceExW(folder.empty() ? nullptr : folder.c_str(), &available, nullptr, nullptr)) {
            return false;
        }
        bytes = available.QuadPart;
        return true;
    }

    bool withinSizeLimit(std::uint64_t) override { return true; }

    // The found file's rules are read through a handle that also asks for
    // the right to delete it, which the rename onto it needs: a file that may
    // be written but not replaced, or whose rules cannot be read, is written
    // in place. The new file is given them, and opened by its name for
    // deleting, which its rename needs as well, before it is marked: a file
    // marked for deletion can be opened by no one. A folder that lets files
    // be made but not deleted or renamed is known here, and what was made
    // goes with the handle that made it.
    StepResult makeNew(bool carry) override {
        likeFound = carry;
        if (carry) {
            HANDLE reader = INVALID_HANDLE_VALUE;
            const StepResult opened = openByName(outputName, READ_CONTROL | DELETE, found, reader);
            if (opened != StepResult::Done) return opened;
            foundRules = FileRules{};
            const StepResult read = readFileRules(reader, foundRules);
            CloseHandle(reader);
            if (read != StepResult::Done) return read;
        }
        const std::wstring folder = folderPartOf(outputName);
        const std::wstring base = outputName.substr(folder.size()).substr(0, 160);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::wstring name = folder + L"." + base + L".hexflat-" + std::to_wstring(GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(attempt);
            const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                                              SHARE_ALL, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = GetLastError();
                if (error == ERROR_FILE_EXISTS) continue;
                return resultOf(error) == StepResult::NotAllowed ? StepResult::NotAllowed : StepResult::Failed;
            }
            OpenFile made;
            made.handle = handle;
            made.known = identityOfHandle(handle, made.identity);
            StepResult taken = carry ? giveFileRules(handle, foundRules) : StepResult::Done;
            if (taken == StepResult::Done) {
                HANDLE renamer = INVALID_HANDLE_VALUE;
                taken = openByName(name, DELETE, made, renamer);
                if (renamer != INVALID_HANDLE_VALUE) CloseHandle(renamer);
            }
            if (!markNewFile(handle) || taken != StepResult::Done) {
                CloseHandle(handle);
                removeByName(name, made);
                return taken == StepResult::Done ? StepResult::NotAllowed : taken;
            }
            fresh = made;
            hiddenName = name;
            return StepResult::Done;
        }
        return StepResult::Failed;
    }

    // The allocation takes the space on the disk without moving the end of
    // the file; below the end it would cut the file, so a longer file keeps
    // its own length.
    StepResult reserve(ImageFile file, std::uint64_t size, bool keepSize) override {
        const HANDLE handle = fileOf(file).handle;
        LARGE_INTEGER end{};
        if (keepSize && !GetFileSizeEx(handle, &end)) return StepResult::Failed;
        const std::uint64_t length = static_cast<std::uint64_t>(end.QuadPart);
        if (setAllocation(handle, length > size ? length : size)) return StepResult::Done;
        return resultOf(GetLastError());
    }

    bool writeAt(ImageFile file, const std::uint8_t* bytes, std::size_t n, std::int64_t offset) override {
        const HANDLE handle = fileOf(file).handle;
        return (offset < 0 || seekTo(handle, static_cast<std::uint64_t>(offset))) && writeAll(handle, bytes, n);
    }

    bool setSize(ImageFile file, std::uint64_t size) override {
        const HANDLE handle = fileOf(file).handle;
        return seekTo(handle, size) && SetEndOfFile(handle);
    }

    void freePast(ImageFile file, std::uint64_t end, std::uint64_t) override {
        setAllocation(fileOf(file).handle, end);
    }

    bool setTimes(ImageFile file, const FileTimes& times) override {
        const FILETIME accessed = fileTimeOf(times.accessed[0]);
        const FILETIME written = fileTimeOf(times.modified[0]);
        return SetFileTime(fileOf(file).handle, nullptr, &accessed, &written) != FALSE;
    }

    bool sync(ImageFile file) override { return FlushFileBuffers(fileOf(file).handle) != FALSE; }

    // A lock on one byte far past any image, which no reader of the image
    // ever meets.
    bool lock(ImageFile file) override {
        OVERLAPPED beyond{};
        beyond.Offset = MAXDWORD - 1;
        beyond.OffsetHigh = MAXDWORD;
        return LockFileEx(fileOf(file).handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &beyond) != FALSE;
    }

    bool standsAt(ImageName name, ImageFile file) override {
        const OpenFile& open = fileOf(file);
        FileIdentity named;
        const std::wstring& path = name == ImageName::Hidden ? hiddenName : outputName;
        return open.known && !path.empty() && identityOfName(path.c_str(), named) && sameFile(open.identity, named);
    }

    // A file marked for deletion can be neither moved nor replaced with. The
    // image never takes the name hidden.
    bool keepNew() override {
        return setDeleteOnClose(fresh.handle, false) &&
               setFinalAttributes(fresh.handle, likeFound ? &foundRules : nullptr);
    }

    bool close(ImageFile file) override {
        OpenFile& open = fileOf(file);
        if (open.handle == INVALID_HANDLE_VALUE) return true;
        const HANDLE handle = open.handle;
        open.handle = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) != FALSE;
    }

    StepResult exchange() override { return StepResult::Unsupported; }

    // The system's replace (ReplaceFileW) is made of steps, between which
    // the name is missing: the new file, which has the found file's
    // attributes and rules already, is renamed onto the name instead,
    // through a handle opened by the hidden name that must lead to the file
    // made. The name was checked just before, but a rename that replaces
    // cannot check it: a file put there in the moment between the two is
    // replaced. Where the rename with POSIX semantics is refused, a move
    // that replaces, one rename of the file system's as well; it opens the
    // file itself. Either refuses to replace a file held open without POSIX
    // semantics (Wine's renames do so always), so the found file is closed
    // first.
    bool replace() override {
        HANDLE renamer = INVALID_HANDLE_VALUE;
        if (openByName(hiddenName, GENERIC_WRITE | DELETE, fresh, renamer) != StepResult::Done) return false;
        fresh.handle = renamer; // one that fails leaves it to go with this handle
        (void)close(ImageFile::Found);
        const StepResult renamed = renameReplacing(renamer, outputName);
        if (renamed != StepResult::Unsupported) return renamed == StepResult::Done;
        (void)close(ImageFile::New);
        return MoveFileExW(hiddenName.c_str(), outputName.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    // A move without replacing never takes the place of a file that
    // appeared at the name meanwhile.
    bool linkWithoutReplacing() override {
        return MoveFileExW(hiddenName.c_str(), outputName.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    // A new file still open goes with its handle, marked again in case it
    // was kept already.
    bool removeHidden(ImageFile file) override {
        if (file == ImageFile::New && fresh.handle != INVALID_HANDLE_VALUE) return setDeleteOnClose(fresh.handle, true);
        return hiddenName.empty() || removeByName(hiddenName, fileOf(file));
    }

    // A move is written through; a rename through a handle is put on the
    // disk with the file's flush, as the move's write-through does.
    bool syncFolder() override {
        return fresh.handle == INVALID_HANDLE_VALUE || FlushFileBuffers(fresh.handle) != FALSE;
    }
};

} // namespace

ImageFileSteps& systemImageFileSteps() {
    static WindowsImageFileSteps steps;
    return steps;
}
