#include "platform/file_identity.hpp"

#include <cwchar>
#include <string>
#include <string_view>

#include <windows.h>

#include "platform/windows/file_handle_identity.hpp"
#include "platform/windows/input_handle.hpp"
#include "platform/windows/wide_name.hpp"

namespace {

// How a full path names a device rather than a file.
constexpr std::wstring_view DEVICE_PREFIX = L"\\\\.\\";

// True when name may lead to the same disk file as handle: both questions
// that ask it refuse the run.
bool nameMayBeHandle(const char* name, HANDLE handle) {
    FileIdentity opened;
    FileIdentity named;
    return identityOfHandle(handle, opened) && identityOfName(wideName(name).c_str(), named) &&
           mayBeSameFile(opened, named);
}

// True when name is the console's screen (CON or CONOUT$, in any case, as
// Windows reads device names) while standard output shows on a console: a
// process has one console, and written to, CON is its screen.
bool nameIsConsole(const char* name, HANDLE standardOutput) {
    DWORD mode = 0;
    if (!GetConsoleMode(standardOutput, &mode)) return false;
    const std::wstring wide = wideName(name);
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return false;
    const std::wstring_view device(full, length);
    if (device.substr(0, DEVICE_PREFIX.size()) != DEVICE_PREFIX) return false;
    const wchar_t* deviceName = full + DEVICE_PREFIX.size();
    return _wcsicmp(deviceName, L"CON") == 0 || _wcsicmp(deviceName, L"CONOUT$") == 0;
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
// Or hexflat in.mot CON at a console: the screen that shows it. The NUL
// device and a pipe have no file of their own to be mixed into.
bool isStandardOutput(const char* path) {
    const HANDLE standardOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    return nameMayBeHandle(path, standardOutput) || nameIsConsole(path, standardOutput);
}
