#include "platform/image_file.hpp"

#include <string>

#include <windows.h>

#include "platform/windows/wide_name.hpp"

// Windows cannot remove a file that is open. A file the run creates is
// therefore marked for deletion as soon as it exists, and the mark is taken
// off only once the whole image is in it: whatever ends the process before
// that (a failed run, Ctrl-C, Ctrl-Break, the console window closed, the
// process killed), closing the handle removes the file. Where the mark
// cannot be set (the folder forbids deleting), a console event cuts the file
// to length zero before the process ends, and a failed run removes or cuts
// it by its name after closing it.

namespace {

struct ImageFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring name;
    bool removable = false;     // the run created a disk file under this very name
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

bool cutToZero(HANDLE handle) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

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

// Windows replaces a hidden or system file only when asked to keep those
// attributes, so an existing file keeps them.
HANDLE createForWriting(const wchar_t* name, DWORD access, DWORD existingAttributes) {
    const DWORD kept = existingAttributes == INVALID_FILE_ATTRIBUTES
                           ? 0
                           : existingAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    return CreateFileW(name, access, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL,
                       nullptr);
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

    output.handle = createForWriting(output.name.c_str(), GENERIC_WRITE | DELETE, attributes);
    if (output.handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        output.handle = createForWriting(output.name.c_str(), GENERIC_WRITE, attributes); // no deleting there
    }
    if (output.handle == INVALID_HANDLE_VALUE) return false;

    // A link, a device (NUL, a port) or a pipe stays as it is after a failure.
    const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    output.removable = GetFileType(output.handle) == FILE_TYPE_DISK && !link;
    if (!output.removable) return true;
    output.deleteOnClose = setDeleteOnClose(output.handle, true);
    if (!output.deleteOnClose) {
        output.cutOnEvent = true;
        SetConsoleCtrlHandler(cutOnEndingEvent, TRUE);
    }
    return true;
}

bool imageFileIsRemovable() { return output.removable; }

bool reserveImageFile(const std::uint8_t*, std::uint32_t size) {
    if (GetFileType(output.handle) != FILE_TYPE_DISK) return true;
    // Setting the end of the file takes its space on the disk; a full disk
    // refuses it.
    LARGE_INTEGER end{};
    end.QuadPart = size;
    LARGE_INTEGER start{};
    return SetFilePointerEx(output.handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(output.handle) &&
           SetFilePointerEx(output.handle, start, nullptr, FILE_BEGIN);
}

bool writeImageFile(const std::uint8_t* bytes, std::size_t n) {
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
    const bool removedOnClose = output.deleteOnClose;
    if (output.handle != INVALID_HANDLE_VALUE) {
        if (output.removable && !removedOnClose) cutToZero(output.handle);
        CloseHandle(output.handle);
    }
    output.handle = INVALID_HANDLE_VALUE;
    // Not marked: removed by its name now that it is closed, or left empty
    // where the folder keeps it.
    if (output.removable && !removedOnClose) DeleteFileW(output.name.c_str());
    output.removable = false;
    output.deleteOnClose = false;
}
