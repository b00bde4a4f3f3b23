#include "platform/file_identity.hpp"

#include <string>
#include <string_view>

#include <windows.h>

#include "platform/windows/console_device_name.hpp"
#include "platform/windows/file_handle_identity.hpp"
#include "platform/windows/input_handle.hpp"
#include "platform/windows/wide_name.hpp"

namespace {

// True when name may lead to the same disk file as handle: both questions
// that ask it refuse the run.
bool nameMayBeHandle(const char* name, HANDLE handle) {
    FileIdentity opened;
    FileIdentity named;
    return identityOfHandle(handle, opened) && identityOfName(wideName(name).c_str(), named) &&
           mayBeSameFile(opened, named);
}

} // namespace

bool pathExists(const char* path) {
    if (GetFileAttributesW(wideName(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    // Something is there that may not be looked at, or that another program
    // holds open without sharing.
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool isInputFile(const char* path) { return nameMayBeHandle(path, inputHandle()); }

bool isFolder(const char* path) {
    // Opened rather than asked for its attributes, so that a link is followed.
    const HANDLE opened = CreateFileW(wideName(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool folder = GetFileInformationByHandle(opened, &information) &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    CloseHandle(opened);
    return folder;
}

// hexflat in.mot out.bin > out.bin: the disk file standard output goes to.
// The NUL device and a pipe have no file of their own to be mixed into, and
// the console is isTerminal's.
bool isStandardOutput(const char* path) { return nameMayBeHandle(path, GetStdHandle(STD_OUTPUT_HANDLE)); }

// The console, by its name alone: written to, CON and CONOUT$ show on the
// screen of the process's console whatever standard output is, and without
// a console they cannot be opened at all. What else a name leads to Windows
// tells only once it is opened, and opening acts: a serial port (COM1)
// raises its modem lines, and takes bytes unchanged, so it is an output
// like a file.
bool isTerminal(const char* path) {
    const std::wstring wide = wideName(path);
    if (isConsoleDeviceName(std::u16string_view(reinterpret_cast<const char16_t*>(wide.c_str()), wide.size()))) {
        return true;
    }
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH &&
           isConsoleDeviceName(std::u16string_view(reinterpret_cast<const char16_t*>(full), length));
}
