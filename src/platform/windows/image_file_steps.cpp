#include "platform/image_file_steps.hpp"

#include <string>

#include <windows.h>

#include "platform/windows/file_handle_identity.hpp"
#include "platform/windows/input_handle.hpp"
#include "platform/windows/wide_name.hpp"

// Windows has no file without a name, but a file can be marked for deletion
// while it is open: the new file is marked as soon as it exists, so that
// whatever ends the process before it takes the output's name (a failed run,
// Ctrl-C, Ctrl-Break, the console window closed, the process killed) removes
// it with its last handle. A console event runs its handler on a thread of
// its own; the handler and the steps that must not be split (the final
// write in place, the new file taking the name) take turns through one
// critical section, and the process ends with the handler holding it.

namespace {

struct FoundFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool disk = false;
    BY_HANDLE_FILE_INFORMATION information{};
    FILETIME accessed{};
    FILETIME written{};
    LARGE_INTEGER allocation{}; // the space it had on the disk
    bool reserved = false;      // space reserved in it goes back on a failure
};

struct NewFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring name;
};

FoundFile found;
NewFile fresh;
// The name that holds the found file (its final path, links followed), or
// where the output is to appear.
std::wstring outputName;

CRITICAL_SECTION turns;
INIT_ONCE turnsReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK initialiseTurns(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&turns);
    return TRUE;
}

class Turn {
public:
    Turn() {
        InitOnceExecuteOnce(&turnsReady, initialiseTurns, nullptr, nullptr);
        EnterCriticalSection(&turns);
    }
    ~Turn() { LeaveCriticalSection(&turns); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

constexpr DWORD MAX_WRITE = 1 << 30;

bool setDeleteOnClose(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool seekToStart(HANDLE handle) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) != FALSE;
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

// Where the file system, or the system under it, has no allocation apart
// from the end of the file (Wine does not implement it).
bool cannotReserve(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

bool setAllocation(HANDLE handle, LONGLONG size) {
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = size;
    return SetFileInformationByHandle(handle, FileAllocationInfo, &allocation, sizeof allocation) != FALSE;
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

// What the found file is like: its identity, size, times and the space it
// has on the disk.
bool readFoundFile() {
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandle(found.handle, &found.information) ||
        !GetFileInformationByHandleEx(found.handle, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileTime(found.handle, nullptr, &found.accessed, &found.written)) {
        return false;
    }
    found.allocation = standard.AllocationSize;
    return true;
}

// Gives back only the space the reservation added, never a byte below the
// end the file has at this moment, and the times as they stand before.
void giveBackReservation() {
    if (!found.reserved) return;
    found.reserved = false;
    LARGE_INTEGER end{};
    FILETIME accessed{};
    FILETIME written{};
    if (!GetFileSizeEx(found.handle, &end) || !GetFileTime(found.handle, nullptr, &accessed, &written)) return;
    setAllocation(found.handle, end.QuadPart > found.allocation.QuadPart ? end.QuadPart : found.allocation.QuadPart);
    SetFileTime(found.handle, nullptr, &accessed, &written);
}

// Waits for the turn to write the found file in place: a lock on one byte
// far past any image, which no reader of the image ever meets.
bool lockFoundFile() {
    OVERLAPPED beyond{};
    beyond.Offset = MAXDWORD - 1;
    beyond.OffsetHigh = MAXDWORD;
    return LockFileEx(found.handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &beyond) != FALSE;
}

// True while the output's name still leads to the found file.
bool foundAtName() {
    FileIdentity opened;
    FileIdentity named;
    return identityOfHandle(found.handle, opened) && identityOfName(outputName.c_str(), named) &&
           sameFile(opened, named);
}

BOOL WINAPI onEndingEvent(DWORD) {
    // Held to the end: no step follows the handler.
    EnterCriticalSection(&turns);
    giveBackReservation();
    return FALSE; // the process ends, and the new file with its last handle
}

} // namespace

FoundOutput openFoundFile(const char* path) {
    InitOnceExecuteOnce(&turnsReady, initialiseTurns, nullptr, nullptr);
    SetConsoleCtrlHandler(onEndingEvent, TRUE);
    outputName = wideName(path);
    const DWORD attributes = GetFileAttributesW(outputName.c_str());
    // The read-only attribute refuses writing to everyone, administrators
    // included; asked here as well, a file system that maps it loosely keeps
    // the rule and the file stays untouched.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return FoundOutput::Unusable;
    }
    // Shared for writing and deleting, so that the system's replace can open
    // it and put the new file at its name.
    const HANDLE handle =
        CreateFileW(outputName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FoundOutput::Nothing
                                                                              : FoundOutput::Unusable;
    }
    const Turn turn;
    found.handle = handle;
    found.disk = GetFileType(handle) == FILE_TYPE_DISK;
    if (!found.disk) return FoundOutput::OtherFile;
    if (!readFoundFile()) return FoundOutput::Unusable;
    // A link is kept: the file it leads to is replaced in that file's folder.
    const std::wstring finalName = finalNameOf(handle);
    if (!finalName.empty()) outputName = finalName;
    return FoundOutput::RegularFile;
}

bool foundFileHasOtherNames() { return found.information.nNumberOfLinks > 1; }

bool foundFileIsInput() {
    FileIdentity output;
    FileIdentity input;
    return found.handle != INVALID_HANDLE_VALUE && identityOfHandle(found.handle, output) &&
           identityOfHandle(inputHandle(), input) && sameFile(output, input);
}

namespace {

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

// Removes a new file that could not be marked, by its name, only while the
// name still leads to that very file.
void removeUnmarkedFile(HANDLE handle, const std::wstring& name) {
    FileIdentity made;
    FileIdentity named;
    const bool known = identityOfHandle(handle, made);
    CloseHandle(handle);
    if (known && identityOfName(name.c_str(), named) && sameFile(made, named)) DeleteFileW(name.c_str());
}

} // namespace

NewFileMade makeNewFile(bool likeFound) {
    (void)likeFound; // the system's replace carries the found file's attributes and security over
    const std::wstring folder = folderPartOf(outputName);
    const std::wstring base = outputName.substr(folder.size()).substr(0, 160);
    // Held from before the file exists until it is marked: a console event
    // that ended the process in between would leave it behind.
    const Turn turn;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = folder + L"." + base + L".hexflat-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(attempt);
        const HANDLE handle =
            CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS) continue;
            return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? NewFileMade::NotHere
                                                                                : NewFileMade::Failed;
        }
        if (!markNewFile(handle)) {
            removeUnmarkedFile(handle, name);
            return NewFileMade::NotHere;
        }
        fresh.handle = handle;
        fresh.name = name;
        return NewFileMade::Made;
    }
    return NewFileMade::Failed;
}

bool reserveNewFile(const std::uint8_t* image, std::uint32_t size) {
    if (setAllocation(fresh.handle, size)) return true;
    if (!cannotReserve(GetLastError())) return false;
    // The image's bytes take the room instead, so that a full disk shows
    // before any record is read.
    return writeAll(fresh.handle, image, size);
}

bool foundFileFits(std::uint32_t size) {
    // Runs that write this file in place take turns from here to their end;
    // what the file is like is read again once the turn is this run's.
    if (!lockFoundFile()) return false;
    {
        const Turn turn;
        if (!readFoundFile()) return false;
        // The allocation takes the space on the disk without moving the end
        // of the file; below the end it would cut the file, so a longer file
        // keeps its own length.
        const LONGLONG end =
            static_cast<LONGLONG>(found.information.nFileSizeHigh) << 32 | found.information.nFileSizeLow;
        found.reserved = true;
        const bool reserved = setAllocation(found.handle, end > size ? end : size);
        const DWORD error = GetLastError();
        // A reservation moves the times: a build tool must not take the old
        // image for newer than its input.
        SetFileTime(found.handle, nullptr, &found.accessed, &found.written);
        if (reserved) return true;
        if (!cannotReserve(error)) return false;
        found.reserved = false;
    }
    ULARGE_INTEGER available{};
    const std::wstring folder = folderPartOf(outputName);
    if (!GetDiskFreeSpaceExW(folder.empty() ? nullptr : folder.c_str(), &available, nullptr, nullptr)) return true;
    const ULONGLONG allocated = static_cast<ULONGLONG>(found.allocation.QuadPart);
    return allocated >= size || available.QuadPart >= size - allocated + size / 128 + 65536;
}

bool writeNewFile(const std::uint8_t* bytes, std::size_t n) {
    // On the disk before it takes the name: a replace is only as durable as
    // what it puts in place.
    return seekToStart(fresh.handle) && writeAll(fresh.handle, bytes, n) && SetEndOfFile(fresh.handle) &&
           FlushFileBuffers(fresh.handle);
}

bool putNewFileInPlace(bool replacing) {
    const Turn turn;
    // Whoever put another file at the name since it was opened keeps it.
    if (replacing && !foundAtName()) return false;
    // A file marked for deletion can be neither moved nor replaced with;
    // until the name is its own, only this section stands between it and a
    // console event.
    if (!setDeleteOnClose(fresh.handle, false)) return false;
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(fresh.handle, FileBasicInfo, &basic, sizeof basic)) {
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(fresh.handle, FileBasicInfo, &basic, sizeof basic);
    }
    // The system's replace keeps the replaced file's attributes, security
    // and creation time, and opens the new file for itself alone. The handle
    // is closed first, so that an error that shows only at the close keeps
    // the old image, and only a killed process can leave the file behind. A
    // move without replacing never takes the place of a file that appeared
    // at the name meanwhile.
    FileIdentity made;
    const bool known = identityOfHandle(fresh.handle, made);
    const bool closed = CloseHandle(fresh.handle) != FALSE;
    fresh.handle = INVALID_HANDLE_VALUE;
    const bool put =
        closed && (replacing ? ReplaceFileW(outputName.c_str(), fresh.name.c_str(), nullptr,
                                            REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE
                             : MoveFileExW(fresh.name.c_str(), outputName.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE);
    // Removed by its name only while the name still leads to the file the run made.
    FileIdentity named;
    if (!put && known && identityOfName(fresh.name.c_str(), named) && sameFile(made, named)) {
        DeleteFileW(fresh.name.c_str());
    }
    return put;
}

bool writeFoundFile(const std::uint8_t* bytes, std::size_t n) {
    if (!found.disk) return writeAll(found.handle, bytes, n);
    // A console event waits until the image is whole under every name.
    const Turn turn;
    found.reserved = false; // the reserved space is the image's from here on
    // The image's last byte goes first: a write that a limit refuses beyond
    // some size (a quota; under Wine, a file-size limit that ends the
    // process) is refused there, before any byte of the old image changed.
    const LONGLONG end = static_cast<LONGLONG>(found.information.nFileSizeHigh) << 32 | found.information.nFileSizeLow;
    LARGE_INTEGER last{};
    last.QuadPart = static_cast<LONGLONG>(n) - 1;
    if (n > 0 &&
        (!SetFilePointerEx(found.handle, last, nullptr, FILE_BEGIN) || !writeAll(found.handle, bytes + n - 1, 1))) {
        LARGE_INTEGER old{};
        old.QuadPart = end;
        if (SetFilePointerEx(found.handle, old, nullptr, FILE_BEGIN)) SetEndOfFile(found.handle);
        SetFileTime(found.handle, nullptr, &found.accessed, &found.written);
        return false;
    }
    const bool written = seekToStart(found.handle) && writeAll(found.handle, bytes, n) && SetEndOfFile(found.handle);
    if (!written && seekToStart(found.handle)) SetEndOfFile(found.handle); // no mixed image under any name
    // A file moved onto the name meanwhile would leave the image under the
    // file's other names only.
    return written && FlushFileBuffers(found.handle) && foundAtName();
}

void discardImageFiles() {
    const Turn turn;
    giveBackReservation();
}

bool endImageFileSteps() {
    const Turn turn;
    SetConsoleCtrlHandler(onEndingEvent, FALSE);
    bool kept = true;
    // A new file still marked goes with its handle.
    if (fresh.handle != INVALID_HANDLE_VALUE) kept = CloseHandle(fresh.handle) != FALSE;
    if (found.handle != INVALID_HANDLE_VALUE) kept = CloseHandle(found.handle) != FALSE && kept;
    fresh = NewFile{};
    found = FoundFile{};
    return kept;
}
