#include "platform/image_file_steps.hpp"

// The steps on Linux. They use its own calls where the promise needs them
// (O_TMPFILE, linkat with AT_EMPTY_PATH, renameat2 with RENAME_EXCHANGE and
// RENAME_NOREPLACE, fallocate with FALLOC_FL_KEEP_SIZE, fstatfs), so this
// file is for Linux; each step tells the policy where the file system
// refuses such a call.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/posix/ending_signals.hpp"
#include "platform/posix/input_descriptor.hpp"
#include "platform/posix/same_file.hpp"
#include "platform/posix/write_all.hpp"

namespace {

// The state of both files. The handler of an ending signal reads it, so it is
// plain data, and every change to it is made with the ending signals held.
struct OpenFile {
    int fd = -1;
    struct stat identity {}; // as it was when opened or made
};

struct HiddenName {
    bool named = false;        // the hidden name below stands in the output's folder
    char name[NAME_MAX + 1]{}; // that hidden name, in the output's folder
};

// What the found file had that a write to a file takes away (the kernel
// drops file capabilities on every write), kept to be set again after it.
struct Capability {
    std::size_t size = 0; // 0: none
    char value[256]{};
};

OpenFile found;
OpenFile fresh;
HiddenName hidden;
Capability capability;
bool freshLikeFound = false; // the new file was made the found file's twin
void (*discardOnEnding)() = nullptr;
// The output's folder, opened once when the links to the file are followed:
// every name the run makes, exchanges or removes is in it, so that the
// folder moved or renamed meanwhile changes nothing.
int folder = -1;
// The name in that folder that holds the found file, or where the output is
// to appear. Only ever read outside a handler.
std::string outputBase;

constexpr const char* CAPABILITY = "security.capability";
constexpr const char* ACCESS_ACL = "system.posix_acl_access";

constexpr int MAX_LINKS_FOLLOWED = 40;

// The file systems that write every changed block anew: btrfs, bcachefs, ZFS.
constexpr unsigned long COPY_ON_WRITE_FILE_SYSTEMS[] = {0x9123683EUL, 0xCA451A4EUL, 0x2FC12FC1UL};

OpenFile& fileOf(ImageFile file) { return file == ImageFile::Found ? found : fresh; }

std::string folderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string baseOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Opens the folder part of a name (or of a link's target) to look up names
// in: readable where it may be, so that it can be synced and its flags read.
int openFolder(int from, const std::string& name) {
    const std::string part = folderOf(name);
    const int fd = ::openat(from, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return ::openat(from, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Finds the folder and the name in it that hold what opening path leads to,
// following the links as the kernel did, each from the handle on the folder
// that holds it, so that no path is longer than a link's own. Sets folder
// and outputBase; false on a loop, a name that holds no file (a target that
// ends in a slash) or a link that cannot be read.
bool findOutputName(const char* path) {
    std::string name = path;
    int at = openFolder(AT_FDCWD, name);
    for (int i = 0; at >= 0 && i <= MAX_LINKS_FOLLOWED; ++i) {
        const std::string base = baseOf(name);
        if (base.empty() || base == "." || base == "..") break;
        struct stat st {};
        const bool stands = ::fstatat(at, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!stands && errno != ENOENT) break;
        if (!stands || !S_ISLNK(st.st_mode)) {
            folder = at;
            outputBase = base;
            return true;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(at, base.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) break;
        name.assign(target, static_cast<std::size_t>(length));
        const int next = openFolder(at, name);
        ::close(at);
        at = next;
    }
    if (at >= 0) ::close(at);
    return false;
}

// The kernel's rule (fs.protected_regular, fs.protected_fifos) for opening,
// to create or replace it, a file that another user owns in a sticky folder
// that others may write in: refused, unless the folder's owner owns it too.
bool openedAsTheKernelWould(const struct stat& file) {
    if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode)) return true;
    struct stat in {};
    if (::fstat(folder, &in) != 0) return false;
    if ((in.st_mode & S_ISVTX) == 0 || file.st_uid == ::geteuid() || file.st_uid == in.st_uid) return true;
    const char* setting = S_ISREG(file.st_mode) ? "/proc/sys/fs/protected_regular" : "/proc/sys/fs/protected_fifos";
    int level = 0; // a kernel without the setting has no such rule
    if (std::FILE* read = std::fopen(setting, "re")) {
        if (std::fscanf(read, "%d", &level) != 1) level = 0;
        std::fclose(read);
    }
    if (level <= 0) return true;
    return (in.st_mode & S_IWOTH) == 0 && (level < 2 || (in.st_mode & S_IWGRP) == 0);
}

StepResult resultOf(int error) {
    switch (error) {
    case 0:
        return StepResult::Done;
    case EACCES:
    case EPERM:
    case EROFS:
        return StepResult::NotAllowed;
    case EOPNOTSUPP:
    case EINVAL:
    case ENOSYS:
        return StepResult::Unsupported;
    default:
        return StepResult::Failed;
    }
}

// Every extended attribute of the found file on the new one, its ACL among
// them, and none the new file was given by its folder's default ACL that the
// found file lacks; false where the user may not set one.
bool copyExtendedAttributes(int from, int to) {
    static char names[65536];
    static char value[65536];
    const ssize_t listed = ::flistxattr(from, names, sizeof names);
    if (listed < 0) return errno == ENOTSUP; // a file system without them
    bool hasAccessAcl = false;
    for (const char* name = names; name < names + listed; name += std::strlen(name) + 1) {
        const ssize_t length = ::fgetxattr(from, name, value, sizeof value);
        if (length < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(length), 0) != 0) return false;
        hasAccessAcl = hasAccessAcl || std::strcmp(name, ACCESS_ACL) == 0;
    }
    return hasAccessAcl || ::fremovexattr(to, ACCESS_ACL) == 0 || errno == ENODATA || errno == ENOTSUP;
}

// The found file's inode flags (chattr's +A, +c, +d, ...) on the new file,
// set while it is empty, as some must be; true where the file system has
// none. False where they cannot all be set.
bool copyInodeFlags(int from, int to) {
    int flags = 0;
    int made = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &flags) != 0) return errno == ENOTTY || errno == EOPNOTSUPP || errno == EINVAL;
    if (::ioctl(to, FS_IOC_GETFLAGS, &made) != 0) return false;
    if (made == flags) return true;
    if (::ioctl(to, FS_IOC_SETFLAGS, &flags) != 0) return false;
    return ::ioctl(to, FS_IOC_GETFLAGS, &made) == 0 && made == flags;
}

// The found file's file capabilities, kept to be set again after a write.
void keepCapability(int fd) {
    const ssize_t length = ::fgetxattr(fd, CAPABILITY, capability.value, sizeof capability.value);
    capability.size = length > 0 ? static_cast<std::size_t>(length) : 0;
}

// Sets on the file what a write to it clears (the setuid and setgid bits
// for a user without CAP_FSETID, file capabilities for everyone), where
// mode and the found file have them: to try it before the write, and again
// after it.
bool setWhatAWriteClears(int fd, mode_t mode) {
    if ((mode & (S_ISUID | S_ISGID)) != 0 && ::fchmod(fd, mode & 07777) != 0) return false;
    return capability.size == 0 || ::fsetxattr(fd, CAPABILITY, capability.value, capability.size, 0) == 0;
}

// The found file's owner, group, inode flags, extended attributes (its ACL
// among them) and permission bits on the new file; false where the user may
// not set them. Set here once to know that they may be, and what a write
// clears again after the write.
bool carryFoundAttributes() {
    const struct stat& old = found.identity;
    if ((old.st_uid != fresh.identity.st_uid || old.st_gid != fresh.identity.st_gid) &&
        ::fchown(fresh.fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    return copyInodeFlags(found.fd, fresh.fd) && copyExtendedAttributes(found.fd, fresh.fd) &&
           ::fchmod(fresh.fd, old.st_mode & 07777) == 0 && setWhatAWriteClears(fresh.fd, old.st_mode);
}

// True when the folder takes new names but lets none be removed or renamed
// (chattr +a): a new file could never take the output's name there.
bool folderAppendOnly() {
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
}

// Named after the output, so that a file left by SIGKILL tells whose it is;
// short enough for the whole hidden name to be one that the folder takes.
std::string hiddenBase() { return outputBase.substr(0, 160); }

// The attempt's hidden name; false when it would be too long.
bool nameHidden(const std::string& base, int attempt) {
    const int length = std::snprintf(hidden.name, sizeof hidden.name, ".%s.hexflat-%ld-%d", base.c_str(),
                                     static_cast<long>(::getpid()), attempt);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof hidden.name;
}

// Where the file system has no file without a name: one under a hidden name.
StepResult makeHiddenFile(bool likeFound) {
    const std::string base = hiddenBase();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!nameHidden(base, attempt)) return StepResult::Failed;
        // A copy of the found file is no one else's to read until it has
        // the found file's owner and bits.
        const int fd = ::openat(folder, hidden.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                likeFound ? 0600 : 0666);
        if (fd >= 0) {
            fresh.fd = fd;
            hidden.named = true;
            return ::fstat(fd, &fresh.identity) == 0 ? StepResult::Done : StepResult::Failed;
        }
        if (errno != EEXIST) return resultOf(errno);
    }
    return StepResult::Failed;
}

// Gives the new file, made without a name, its hidden name beside the
// output. Linked in by its descriptor; a user without the right to that (it
// needs CAP_DAC_READ_SEARCH before Linux 6.10) links it through /proc.
bool linkHiddenName() {
    const std::string base = hiddenBase();
    char byDescriptor[64];
    std::snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", fresh.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!nameHidden(base, attempt)) return false;
        int linked = ::linkat(fresh.fd, "", folder, hidden.name, AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) {
            linked = ::linkat(AT_FDCWD, byDescriptor, folder, hidden.name, AT_SYMLINK_FOLLOW);
        }
        if (linked == 0) {
            hidden.named = true;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    if (discardOnEnding != nullptr) discardOnEnding();
    endBySignal(signal);
    errno = savedErrno;
}

class LinuxImageFileSteps final : public ImageFileSteps {
public:
    void guardEndings(void (*discard)()) override {
        discardOnEnding = discard;
        catchEndingSignals(onEndingSignal);
    }

    void releaseEndings() override {
        const EndingSignalsHeld held;
        releaseEndingSignals();
    }

    // Nested holds keep the set that was blocked before the outermost one.
    void holdEndings() override {
        if (depth_++ == 0) held_.emplace();
    }

    void letEndingsAct() override {
        if (--depth_ == 0) held_.reset();
    }

    // The kernel follows the links, by its own rules for this user
    // (fs.protected_symlinks: none planted in a sticky folder by another),
    // and the same links are then followed from folder handles to the name
    // that holds what it opened, so that the file is replaced in its own
    // folder and the links stay.
    FoundAtName openFound(const char* path) override {
        // A process may convert more than once (the fuzzer does): the folder
        // of the run before is let go first.
        if (folder >= 0) ::close(folder);
        folder = -1;
        outputBase.clear();
        capability = Capability{};
        freshLikeFound = false;
        if (*path == '\0' || path[std::strlen(path) - 1] == '/') return FoundAtName::Unusable;
        // Without O_NONBLOCK a FIFO that nobody reads would hold the run
        // forever; with it such a FIFO cannot be opened, and the flag is
        // dropped again at once.
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno != ENOENT) return FoundAtName::Unusable;
        if (fd >= 0) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            const EndingSignalsHeld held;
            found.fd = fd;
            if (::fstat(fd, &found.identity) != 0) return FoundAtName::Unusable;
        }
        const bool located = findOutputName(path);
        // What the name holds now must be what was opened, or nothing still
        // where nothing was.
        struct stat named {};
        const bool stands = located && ::fstatat(folder, outputBase.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
        const bool opened = stands && fd >= 0 && sameFile(named, found.identity);
        if (fd >= 0 && !S_ISREG(found.identity.st_mode)) {
            // A device or a pipe is written as it is, where a name of its
            // own may lead to it or none (/proc/self/fd/N).
            return opened && !openedAsTheKernelWould(found.identity) ? FoundAtName::Unusable : FoundAtName::Other;
        }
        if (fd < 0) return located && !stands ? FoundAtName::Nothing : FoundAtName::Unusable;
        if (!opened || !openedAsTheKernelWould(found.identity)) return FoundAtName::Unusable;
        keepCapability(fd);
        return FoundAtName::Regular;
    }

    bool foundIsInput() override {
        struct stat input {};
        return found.fd >= 0 && ::fstat(inputDescriptor(), &input) == 0 && sameFile(input, found.identity);
    }

    // Async-signal-safe: the discard of an ending signal runs it.
    bool describe(ImageFile file, FileState& state) override {
        struct stat st {};
        if (::fstat(fileOf(file).fd, &st) != 0) return false;
        state.size = static_cast<std::uint64_t>(st.st_size);
        state.allocated = static_cast<std::uint64_t>(st.st_blocks) * 512U;
        state.blockUnit = st.st_blksize > 0 ? static_cast<std::uint64_t>(st.st_blksize) : 512U;
        state.links = st.st_nlink;
        state.keepsData = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
        state.times = {{st.st_atim.tv_sec, st.st_atim.tv_nsec}, {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}};
        return true;
    }

    bool copyOnWrite(ImageFile file) override {
        struct statfs system {};
        if (::fstatfs(fileOf(file).fd, &system) != 0) return false;
        for (unsigned long type : COPY_ON_WRITE_FILE_SYSTEMS) {
            if (static_cast<unsigned long>(system.f_type) == type) return true;
        }
        return false;
    }

    bool freeSpace(ImageFile file, std::uint64_t& bytes) override {
        struct statvfs system {};
        if (::fstatvfs(fileOf(file).fd, &system) != 0) return false;
        bytes = static_cast<std::uint64_t>(system.f_bavail) * system.f_frsize;
        return true;
    }

    bool withinSizeLimit(std::uint64_t size) override {
        struct rlimit limit {};
        return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur;
    }

    StepResult makeNew(bool likeFound) override {
        // Known before anything is made: such a folder would keep a hidden
        // name that nobody can remove.
        if (folderAppendOnly()) return StepResult::NotAllowed;
        freshLikeFound = likeFound;
        StepResult made = StepResult::Failed;
        // Without a name until its last step, so that nothing that ends the
        // run before then (SIGKILL, a crash) leaves a file in the folder.
        const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, likeFound ? 0600 : 0666);
        if (fd >= 0) {
            fresh.fd = fd;
            made = ::fstat(fd, &fresh.identity) == 0 ? StepResult::Done : StepResult::Failed;
        } else {
            made = makeHiddenFile(likeFound);
        }
        if (made == StepResult::Done && likeFound && !carryFoundAttributes()) made = StepResult::NotAllowed;
        if (made != StepResult::Done) {
            (void)removeHidden(ImageFile::New);
            if (fresh.fd >= 0) ::close(fresh.fd);
            fresh = OpenFile{};
            hidden.named = false;
        }
        return made;
    }

    StepResult reserve(ImageFile file, std::uint64_t size, bool keepSize) override {
        const int mode = keepSize ? FALLOC_FL_KEEP_SIZE : 0;
        return resultOf(::fallocate(fileOf(file).fd, mode, 0, static_cast<off_t>(size)) == 0 ? 0 : errno);
    }

    bool writeAt(ImageFile file, const std::uint8_t* bytes, std::size_t n, std::int64_t offset) override {
        return writeAll(fileOf(file).fd, bytes, n, offset < 0 ? -1 : static_cast<off_t>(offset));
    }

    bool setSize(ImageFile file, std::uint64_t size) override {
        return ::ftruncate(fileOf(file).fd, static_cast<off_t>(size)) == 0;
    }

    bool restoreAfterWrite(ImageFile file) override {
        if (file == ImageFile::New && !freshLikeFound) return true;
        return setWhatAWriteClears(fileOf(file).fd, found.identity.st_mode);
    }

    bool canRestoreAfterWrite(ImageFile file) override {
        return setWhatAWriteClears(fileOf(file).fd, fileOf(file).identity.st_mode);
    }

    // Some file systems punch past the end of a file, others (ext4) give the
    // blocks there back only when the file is cut to the length it has.
    void freePast(ImageFile file, std::uint64_t end, std::uint64_t upTo) override {
        const int fd = fileOf(file).fd;
        if (upTo > end) {
            (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(end),
                              static_cast<off_t>(upTo - end));
        }
        const int cut = ::ftruncate(fd, static_cast<off_t>(end));
        (void)cut;
    }

    bool setTimes(ImageFile file, const FileTimes& times) override {
        const struct timespec both[2] = {{times.accessed[0], times.accessed[1]},
                                         {times.modified[0], times.modified[1]}};
        return ::futimens(fileOf(file).fd, both) == 0;
    }

    bool sync(ImageFile file) override { return ::fsync(fileOf(file).fd) == 0; }

    bool lock(ImageFile file) override {
        while (::flock(fileOf(file).fd, LOCK_EX) != 0) {
            if (errno != EINTR) return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
        }
        return true;
    }

    bool standsAt(ImageName name, ImageFile file) override {
        if (name == ImageName::Hidden && !hidden.named) return false;
        struct stat named {};
        const char* at = name == ImageName::Hidden ? hidden.name : outputBase.c_str();
        return ::fstatat(folder, at, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, fileOf(file).identity);
    }

    bool keepNew() override { return hidden.named || linkHiddenName(); }

    bool close(ImageFile file) override {
        OpenFile& open = fileOf(file);
        if (open.fd < 0) return true;
        const int fd = open.fd;
        open.fd = -1;
        return ::close(fd) == 0;
    }

    StepResult exchange() override {
        const int exchanged = ::renameat2(folder, hidden.name, folder, outputBase.c_str(), RENAME_EXCHANGE);
        return resultOf(exchanged == 0 ? 0 : errno);
    }

    bool replace() override {
        if (::renameat(folder, hidden.name, folder, outputBase.c_str()) != 0) return false;
        hidden.named = false;
        return true;
    }

    bool linkWithoutReplacing() override {
        if (::renameat2(folder, hidden.name, folder, outputBase.c_str(), RENAME_NOREPLACE) == 0) {
            hidden.named = false;
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A link, unlike a rename, never takes the place of another file.
        return ::linkat(folder, hidden.name, folder, outputBase.c_str(), 0) == 0 && removeHidden(ImageFile::New);
    }

    // Async-signal-safe: the discard of an ending signal runs it.
    bool removeHidden(ImageFile file) override {
        if (!hidden.named) return true;
        struct stat named {};
        if (::fstatat(folder, hidden.name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(named, fileOf(file).identity)) {
            return true;
        }
        if (::unlinkat(folder, hidden.name, 0) != 0) return false;
        hidden.named = false;
        return true;
    }

    bool syncFolder() override { return ::fsync(folder) == 0 || errno == EINVAL || errno == EROFS; }

private:
    int depth_ = 0;
    std::optional<EndingSignalsHeld> held_;
};

} // namespace

ImageFileSteps& systemImageFileSteps() {
    static LinuxImageFileSteps steps;
    return steps;
}
