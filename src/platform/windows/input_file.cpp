#include "platform/input_file.hpp"

#include <windows.h>

#include "platform/windows/input_handle.hpp"
#include "platform/windows/wide_name.hpp"

namespace {

// One read asks for no more than this, far below what a DWORD counts.
constexpr std::size_t MAX_READ = 1 << 30;

} // namespace

bool openInputFile(const char* path) {
    // Backup semantics open a folder as well, so that it is reported as
    // unreadable rather than missing, as on other systems.
    setInputHandle(CreateFileW(wideName(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    return inputHandle() != INVALID_HANDLE_VALUE;
}

bool inputFileIsFolder() {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(inputHandle(), &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::ptrdiff_t readInputFile(char* buffer, std::size_t capacity) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(capacity < MAX_READ ? capacity : MAX_READ);
    if (ReadFile(inputHandle(), buffer, wanted, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
    // A pipe whose writer has gone has ended.
    return GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

void closeInputFile() {
    if (inputHandle() != INVALID_HANDLE_VALUE) CloseHandle(inputHandle());
    setInputHandle(INVALID_HANDLE_VALUE);
}
