#include "platform/windows/file_handle_identity.hpp"

#include <cstring>

bool identityOfHandle(HANDLE handle, FileHandleIdentity& identity) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    identity = FileHandleIdentity{};
    // The 128-bit identifier serves every file system; the older 64-bit
    // file index is the way before Windows 8.
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        identity.volume = id.VolumeSerialNumber;
        static_assert(sizeof id.FileId.Identifier == sizeof identity.file);
        std::memcpy(identity.file, id.FileId.Identifier, sizeof identity.file);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    std::memcpy(identity.file, &information.nFileIndexLow, sizeof information.nFileIndexLow);
    std::memcpy(identity.file + 4, &information.nFileIndexHigh, sizeof information.nFileIndexHigh);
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

bool sameFile(const FileHandleIdentity& a, const FileHandleIdentity& b) {
    const bool sameVolume = a.volume == b.volume || a.volume == 0 || b.volume == 0;
    return sameVolume && std::memcmp(a.file, b.file, sizeof a.file) == 0;
}
