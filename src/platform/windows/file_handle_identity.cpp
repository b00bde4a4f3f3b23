#include "platform/windows/file_handle_identity.hpp"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The 128-bit identifier serves every file system; the older 64-bit file
// index is the way before Windows 8.
bool identifierOfHandle(HANDLE handle, FileIdentity& identity) {
    FILE_ID_INFO id{};
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        identity.volume = id.VolumeSerialNumber;
        static_assert(sizeof id.FileId.Identifier == sizeof identity.file);
        std::memcpy(identity.file.data(), id.FileId.Identifier, sizeof identity.file);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) return false;
    identity.volume = information.dwVolumeSerialNumber;
    std::memcpy(identity.file.data(), &information.nFileIndexLow, sizeof information.nFileIndexLow);
    std::memcpy(identity.file.data() + 4, &information.nFileIndexHigh, sizeof information.nFileIndexHigh);
    return true;
}

// The folder that the handle's volume is mounted at, read only where the
// volume has no serial: Wine gives none for a mount that no drive names,
// but finds that mount's folder from the handle's name. Empty where the
// handle has no name (Wine's inherited handles) or the folder is not found.
std::wstring mountFolderOfHandle(HANDLE handle) {
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    if (length >= name.size()) {
        name.resize(length);
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= name.size()) return {};
    name.resize(length);
    // The folder is the name's first part with a backslash after it.
    std::wstring folder(name.size() + 2, L'\0');
    if (!GetVolumePathNameW(name.c_str(), folder.data(), static_cast<DWORD>(folder.size()))) return {};
    folder.resize(std::wcslen(folder.c_str()));
    return folder;
}

// The times need the right to read attributes, which a handle opened for
// writing alone (a redirected standard output) may lack: they are then not
// known, which matters only where the volume is not told either, and then
// only to tell two files apart.
void readStateOfHandle(HANDLE handle, FileIdentity& identity) {
    FILE_BASIC_INFO times{};
    FILE_STANDARD_INFO standard{};
    identity.stateKnown = GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) &&
                          GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard);
    identity.size = standard.EndOfFile.QuadPart;
    identity.created = times.CreationTime.QuadPart;
    identity.written = times.LastWriteTime.QuadPart;
    identity.changed = times.ChangeTime.QuadPart;
}

} // namespace

bool identityOfHandle(HANDLE handle, FileIdentity& identity) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    identity = FileIdentity{};
    if (!identifierOfHandle(handle, identity)) return false;
    if (identity.volume == 0) identity.mountFolder = mountFolderOfHandle(handle);
    readStateOfHandle(handle, identity);
    return true;
}

bool identityOfName(const wchar_t* name, FileIdentity& identity) {
    // No access rights asked: only the file's attributes are read. Backup
    // semantics let a folder be opened too.
    const HANDLE handle = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identityOfHandle(handle, identity);
    CloseHandle(handle);
    return known;
}
