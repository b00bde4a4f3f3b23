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
#include <sys/file.h>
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
    bool named = false;    // the hidden name below stands in the folder
    char name[PATH_MAX]{}; // that hidden name
};

OpenFile found;
OpenFile fresh;
HiddenName hidden;
void (*discardOnEnding)() = nullptr;
// The name that holds the found file, or where the output is to appear: the
// output's name with every link followed. Only ever read outside a handler.
std::string outputName;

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

// Follows symbolic links from name on, as opening it would, so that the
// file they lead to is replaced in its own folder and the links stay. False
// on a loop or a link that cannot be read.
bool followLinks(std::string& name) {
    for (int i = 0; i < MAX_LINKS_FOLLOWED; ++i) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(name.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return false;
        const std::string next(target, static_cast<std::size_t>(length));
        // A relative link leads from the folder that holds it.
        if (next.front() == '/') {
            name = next;
        } else {
            name = folderOf(name);
            name += '/';
            name += next;
        }
    }
    return false;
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

bool copyExtendedAttributes(int from, int to) {
    static char names[65536];
    static char value[65536];
    const ssize_t listed = ::flistxattr(from, names, sizeof names);
    if (listed < 0) return errno == ENOTSUP; // a file system without them
    for (const char* name = names; name < names + listed; name += std::strlen(name) + 1) {
        const ssize_t length = ::fgetxattr(from, name, value, sizeof value);
        if (length < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(length), 0) != 0) return false;
    }
    return true;
}

// The found file's owner, group, permission bits and extended attributes
// (its ACL among them) on the new file; false where the user may not set them.
bool carryFoundAttributes() {
    const struct stat& old = found.identity;
    if ((old.st_uid != fresh.identity.st_uid || old.st_gid != fresh.identity.st_gid) &&
        ::fchown(fresh.fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    return ::fchmod(fresh.fd, old.st_mode & 07777) == 0 && copyExtendedAttributes(found.fd, fresh.fd);
}

// Named after the output, so that a file left by SIGKILL tells whose it is.
std::string hiddenBase() { return baseOf(outputName).substr(0, 160); }

// The attempt's hidden name; false when it would be too long.
bool nameHidden(const std::string& base, int attempt) {
    const int length =
        std::snprintf(hidden.name, sizeof hidden.name, "%s/.%s.hexflat-%ld-%d", folderOf(outputName).c_str(),
                      base.c_str(), static_cast<long>(::getpid()), attempt);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof hidden.name;
}

// Where the file system has no file without a name: one under a hidden name.
StepResult makeHiddenFile(bool likeFound) {
    const std::string base = hiddenBase();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!nameHidden(base, attempt)) return StepResult::Failed;
        // A copy of the found file is no one else's to read until it has
        // the found file's owner and bits.
        const int fd =
            ::open(hidden.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, likeFound ? 0600 : 0666);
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
// needs CAP_DAC_READ_SEARCH) links it through /proc.
bool linkHiddenName() {
    const std::string base = hiddenBase();
    char byDescriptor[64];
    std::snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", fresh.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!nameHidden(base, attempt)) return false;
        int linked = ::linkat(fresh.fd, "", AT_FDCWD, hidden.name, AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) {
            linked = ::linkat(AT_FDCWD, byDescriptor, AT_FDCWD, hidden.name, AT_SYMLINK_FOLLOW);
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

    FoundAtName openFound(const char* path) override {
        outputName = path;
        if (outputName.empty() || outputName.back() == '/' || !followLinks(outputName)) return FoundAtName::Unusable;
        // Without O_NONBLOCK a FIFO that nobody reads would hold the run
        // forever; with it such a FIFO cannot be opened, and the flag is
        // dropped again at once. O_NOFOLLOW: a link put at the name since it
        // was followed is refused.
        const int fd = ::open(outputName.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
        if (fd < 0) return errno == ENOENT ? FoundAtName::Nothing : FoundAtName::Unusable;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        const EndingSignalsHeld held;
        found.fd = fd;
        if (::fstat(fd, &found.identity) != 0) return FoundAtName::Unusable;
        return S_ISREG(found.identity.st_mode) ? FoundAtName::Regular : FoundAtName::Other;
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
        StepResult made = StepResult::Failed;
        // Without a name until its last step, so that nothing that ends the
        // run before then (SIGKILL, a crash) leaves a file in the folder.
        const int fd = ::open(folderOf(outputName).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, likeFound ? 0600 : 0666);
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
        return ::lstat(name == ImageName::Hidden ? hidden.name : outputName.c_str(), &named) == 0 &&
               sameFile(named, fileOf(file).identity);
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
        return resultOf(::renameat2(AT_FDCWD, hidden.name, AT_FDCWD, outputName.c_str(), RENAME_EXCHANGE) == 0 ? 0
                                                                                                               : errno);
    }

    bool replace() override {
        if (::rename(hidden.name, outputName.c_str()) != 0) return false;
        hidden.named = false;
        return true;
    }

    bool linkWithoutReplacing() override {
        if (::renameat2(AT_FDCWD, hidden.name, AT_FDCWD, outputName.c_str(), RENAME_NOREPLACE) == 0) {
            hidden.named = false;
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A link, unlike a rename, never takes the place of another file.
        return ::link(hidden.name, outputName.c_str()) == 0 && removeHidden(ImageFile::New);
    }

    // Async-signal-safe: the discard of an ending signal runs it.
    bool removeHidden(ImageFile file) override {
        if (!hidden.named) return true;
        struct stat named {};
        if (::lstat(hidden.name, &named) != 0 || !sameFile(named, fileOf(file).identity)) return true;
        if (::unlink(hidden.name) != 0) return false;
        hidden.named = false;
        return true;
    }

    bool syncFolder() override {
        const int fd = ::open(folderOf(outputName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
        ::close(fd);
        return synced;
    }

private:
    int depth_ = 0;
    std::optional<EndingSignalsHeld> held_;
};

} // namespace

ImageFileSteps& systemImageFileSteps() {
    static LinuxImageFileSteps steps;
    return steps;
}
