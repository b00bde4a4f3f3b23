#include "platform/windows/file_handle_identity.hpp"

bool identityOfHandle(HANDLE handle, FileHandleIdentity& identity) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (ULONGLONG{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return true;
}

bool identityOfName(const wchar_t* name, FileHandleIdentity& identity) {
    // No access rights asked: only the file's attributes are read. Backup
    // semantics let a folder be opened too.
    const HANDLE handle = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identityOfHandle(handle, identity);
    CloseHandle(handle);
    return known;
}
