#include "platform/image_file.hpp"

#include <string>

#include <windows.h>

#include "platform/windows/wide_name.hpp"

// Windows cannot remove a file that is open. A file the run creates is
// therefore marked for deletion as soon as it exists, and a file that was
// there when the image begins to be written into it; the mark is taken off
// only once the whole image is in it: whatever ends the process before that
// (a failed run, Ctrl-C, Ctrl-Break, the console window closed, the process
// killed), closing the handle removes the file. Where the mark cannot be set
// (the folder forbids deleting, or the name is a link), a console event cuts
// the file to length zero before the process ends, and a failed run cuts it
// and removes it by its name after closing it.

namespace {

struct ImageFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring name;
    bool disk = false;          // a disk file
    bool ownName = false;       // the name is the file itself, no link
    bool created = false;       // nothing was there before the run
    bool writing = false;       // writeImageFile has begun
    bool deleteOnClose = false; // marked for deletion when the handle closes
    bool cutOnEvent = false;    // a console event cuts it to length zero
};

ImageFile output;

// Writes and the cut of a console event, which runs on a thread of its own,
// take turns.
CRITICAL_SECTION writing;
INIT_ONCE writingReady = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK initialiseWriting(PINIT_ONCE, PVOID, PVOID*) {
    InitializeCriticalSection(&writing);
    return TRUE;
}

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

bool cutToZero(HANDLE handle) { return seekToStart(handle) && SetEndOfFile(handle); }

BOOL WINAPI cutOnEndingEvent(DWORD) {
    EnterCriticalSection(&writing);
    if (output.cutOnEvent && output.handle != INVALID_HANDLE_VALUE) cutToZero(output.handle);
    output.cutOnEvent = false;
    // The process ends with the section held, so no write follows the cut.
    return FALSE;
}

void stopCuttingOnEvent() {
    if (!output.cutOnEvent) return;
    EnterCriticalSection(&writing);
    output.cutOnEvent = false;
    LeaveCriticalSection(&writing);
    SetConsoleCtrlHandler(cutOnEndingEvent, FALSE);
}

// From here on the file is incomplete: it goes when the process ends.
void guardIncompleteFile() {
    if (output.deleteOnClose || output.cutOnEvent) return;
    output.deleteOnClose = output.ownName && setDeleteOnClose(output.handle, true);
    if (output.deleteOnClose) return;
    output.cutOnEvent = true;
    SetConsoleCtrlHandler(cutOnEndingEvent, TRUE);
}

HANDLE openForWriting(const wchar_t* name, DWORD access) {
    return CreateFileW(name, access, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const DWORD part = static_cast<DWORD>(n < MAX_WRITE ? n : MAX_WRITE);
        DWORD put = 0;
        EnterCriticalSection(&writing);
        const BOOL written = WriteFile(output.handle, bytes, part, &put, nullptr);
        LeaveCriticalSection(&writing);
        if (!written || put == 0) return false;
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

} // namespace

bool createImageFile(const char* path) {
    InitOnceExecuteOnce(&writingReady, initialiseWriting, nullptr, nullptr);
    output = ImageFile{};
    output.name = wideName(path);
    const DWORD attributes = GetFileAttributesW(output.name.c_str());
    // The read-only attribute refuses writing to everyone, administrators
    // included; asked here as well, a file system that maps it loosely keeps
    // the rule and the file stays untouched.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;

    // Opened, not replaced: a file that is there keeps its bytes, its size
    // and its attributes until the image is written into it.
    output.handle = openForWriting(output.name.c_str(), GENERIC_WRITE | DELETE);
    if (output.handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        output.handle = openForWriting(output.name.c_str(), GENERIC_WRITE); // no deleting there
    }
    if (output.handle == INVALID_HANDLE_VALUE) return false;
    output.created = GetLastError() != ERROR_ALREADY_EXISTS;

    // A device (NUL, a port) or a pipe stays as it is after a failure, and
    // so does a link: the file it leads to is cut at most.
    const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    output.disk = GetFileType(output.handle) == FILE_TYPE_DISK;
    output.ownName = output.disk && !link;
    if (output.disk && output.created) guardIncompleteFile();
    return true;
}

bool reserveImageFile(const std::uint8_t* image, std::uint32_t size) {
    if (!output.disk) return true;
    // The allocation takes the space on the disk without moving the end of
    // the file; below the end it would cut the file, so a longer file keeps
    // its own length.
    LARGE_INTEGER end{};
    if (!GetFileSizeEx(output.handle, &end)) return false;
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = end.QuadPart > size ? end.QuadPart : size;
    // A file that was there keeps its time stamps, so that a build tool does
    // not take an old image for newer than its input.
    FILETIME accessed{};
    FILETIME written{};
    const bool keepTimes = !output.created && GetFileTime(output.handle, nullptr, &accessed, &written);
    const bool reserved = SetFileInformationByHandle(output.handle, FileAllocationInfo, &allocation, sizeof allocation);
    const DWORD error = GetLastError();
    if (keepTimes) SetFileTime(output.handle, nullptr, &accessed, &written);
    if (reserved) return true;
    if (!cannotReserve(error)) return false;
    // A file the run created takes the image's bytes instead, so that a full
    // disk shows before any record is read; a file that was there stays as
    // it is until the image is written.
    return !output.created || writeAll(image, size);
}

bool writeImageFile(const std::uint8_t* bytes, std::size_t n) {
    if (!output.disk) return writeAll(bytes, n);
    output.writing = true;
    guardIncompleteFile();
    // A file that was longer, and the bytes written ahead of the records,
    // end where the image ends.
    return seekToStart(output.handle) && writeAll(bytes, n) && SetEndOfFile(output.handle);
}

bool closeImageFile() {
    // The image is complete: it stays. On a failure the mark stays, and
    // discardImageFile closing the handle removes the file.
    if (output.deleteOnClose) {
        if (!setDeleteOnClose(output.handle, false)) return false;
        output.deleteOnClose = false;
    }
    stopCuttingOnEvent();
    const HANDLE handle = output.handle;
    output.handle = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != FALSE;
}

void discardImageFile() {
    stopCuttingOnEvent();
    const bool incomplete = output.disk && (output.created || output.writing);
    if (output.handle != INVALID_HANDLE_VALUE) {
        // Cut first, so that another name of the file (a hard link, a link
        // that leads to it) is left with nothing rather than half an image.
        if (incomplete) cutToZero(output.handle);
        CloseHandle(output.handle);
    }
    // Not marked: removed by its name now that it is closed, or left empty
    // where the folder keeps it.
    if (incomplete && output.ownName && !output.deleteOnClose) DeleteFileW(output.name.c_str());
    output = ImageFile{};
}
