#include "platform/windows/file_rules.hpp"

#include <cstring>

#include <aclapi.h>

namespace {

// The attributes that a file's basic information sets; compression and
// encryption have calls of their own. A read-only file is never replaced,
// so a new file never has to be one, which would refuse its own rename.
constexpr DWORD SETTABLE = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                           FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The owner and the DACL, in a descriptor that LocalFree gives back.
DWORD readSecurity(HANDLE file, std::shared_ptr<void>& descriptor) {
    PSECURITY_DESCRIPTOR read = nullptr;
    const DWORD error = GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, nullptr, nullptr, &read);
    if (error == ERROR_SUCCESS) descriptor.reset(read, [](void* held) { LocalFree(held); });
    return error;
}

PSID ownerOf(const std::shared_ptr<void>& descriptor) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted) ? owner : nullptr;
}

// Null where the file has no DACL, which lets everyone in.
PACL daclOf(const std::shared_ptr<void>& descriptor) {
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    return GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted) && present ? dacl : nullptr;
}

// True where the DACL takes no entries from the folder.
bool daclProtected(const std::shared_ptr<void>& descriptor) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(descriptor.get(), &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
}

bool sameOwner(PSID a, PSID b) { return a == nullptr || b == nullptr ? a == b : EqualSid(a, b) != FALSE; }

bool sameEntries(PACL a, PACL b) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->AceCount != b->AceCount) return false;
    for (DWORD i = 0; i < a->AceCount; ++i) {
        void* first = nullptr;
        void* second = nullptr;
        if (!GetAce(a, i, &first) || !GetAce(b, i, &second)) return false;
        const WORD size = static_cast<const ACE_HEADER*>(first)->AceSize;
        if (size != static_cast<const ACE_HEADER*>(second)->AceSize || std::memcmp(first, second, size) != 0) {
            return false;
        }
    }
    return true;
}

// What a file system that keeps no security at all (FAT) answers.
bool keepsNoSecurity(DWORD error) { return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED; }

} // namespace

StepResult readFileRules(HANDLE reader, FileRules& rules) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(reader, FileBasicInfo, &basic, sizeof basic)) return StepResult::NotAllowed;
    rules.attributes = basic.FileAttributes;
    rules.created = basic.CreationTime;
    const DWORD error = readSecurity(reader, rules.security);
    if (error == ERROR_SUCCESS) return StepResult::Done;
    rules.security.reset();
    return keepsNoSecurity(error) ? StepResult::Done : StepResult::NotAllowed;
}

StepResult giveFileRules(HANDLE fresh, const FileRules& rules) {
    if (rules.security) {
        std::shared_ptr<void> own;
        if (readSecurity(fresh, own) != ERROR_SUCCESS) return StepResult::NotAllowed;
        // Only a process with the restore privilege may give a file to
        // another owner: the file that another user owns is written in
        // place, and keeps its owner.
        if (!sameOwner(ownerOf(rules.security), ownerOf(own))) return StepResult::NotAllowed;
        // The DACL is copied whole where it differs, the entries it took from
        // the folder still marked as such; one that the folder gave both
        // files is the new file's already.
        if (daclProtected(rules.security) != daclProtected(own) || !sameEntries(daclOf(rules.security), daclOf(own))) {
            if (!SetKernelObjectSecurity(fresh, DACL_SECURITY_INFORMATION, rules.security.get())) {
                return StepResult::NotAllowed;
            }
        }
    }
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(fresh, FileBasicInfo, &basic, sizeof basic)) return StepResult::Failed;
    const DWORD differing = basic.FileAttributes ^ rules.attributes;
    // An encrypted file's key is its owner's: the new file is one only where
    // its folder makes it one.
    if ((differing & FILE_ATTRIBUTE_ENCRYPTED) != 0) return StepResult::NotAllowed;
    if ((differing & FILE_ATTRIBUTE_COMPRESSED) != 0) {
        USHORT format =
            (rules.attributes & FILE_ATTRIBUTE_COMPRESSED) != 0 ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
        DWORD returned = 0;
        if (!DeviceIoControl(fresh, FSCTL_SET_COMPRESSION, &format, sizeof format, nullptr, 0, &returned, nullptr)) {
            return StepResult::NotAllowed;
        }
    }
    return StepResult::Done;
}

bool setFinalAttributes(HANDLE fresh, const FileRules* rules) {
    FILE_BASIC_INFO basic{}; // a time of zero is left as it is
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (rules != nullptr) {
        if ((rules->attributes & SETTABLE) != 0) basic.FileAttributes = rules->attributes & SETTABLE;
        basic.CreationTime = rules->created;
    }
    return SetFileInformationByHandle(fresh, FileBasicInfo, &basic, sizeof basic) != FALSE;
}
