#include "platform/image_file_steps.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#include <sys/xattr.h>
#endif

#include "platform/posix/ending_signals.hpp"
#include "platform/posix/input_descriptor.hpp"
#include "platform/posix/same_file.hpp"
#include "platform/posix/write_all.hpp"

namespace {

// The state of both files. The handler of an ending signal reads it, so it is
// plain data, and every change to it is made with the ending signals held.
struct FoundFile {
    int fd = -1;
    struct stat before {}; // as it was when opened
    bool regular = false;
    bool reserved = false; // blocks may have been reserved past its end: they go back on a failure
};

struct NewFile {
    int fd = -1;
    struct stat made {};
    bool named = false;    // it stands under the hidden name below
    char name[PATH_MAX]{}; // that hidden name
};

FoundFile found;
NewFile fresh;
std::uint32_t reservedSize = 0;
// The name that holds the found file, or where the output is to appear: the
// output's name with every link followed. Only ever read outside a handler.
std::string outputName;

constexpr int MAX_LINKS_FOLLOWED = 40;

// The file systems that write every changed block anew, so that a
// reservation over blocks a file already has keeps nothing for its rewrite:
// btrfs, bcachefs, ZFS.
constexpr unsigned long COPY_ON_WRITE_FILE_SYSTEMS[] = {0x9123683EUL, 0xCA451A4EUL, 0x2FC12FC1UL};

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

bool withinSizeLimit(std::uint32_t size) {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur;
}

// 0 when the space is reserved, else the error; EOPNOTSUPP where the file
// system cannot reserve.
int reserveSpace(int fd, int mode, std::uint32_t size) {
#if defined(__linux__)
    return ::fallocate(fd, mode, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
#else
    (void)fd;
    (void)mode;
    (void)size;
    return EOPNOTSUPP;
#endif
}

bool copyOnWrite(int fd) {
#if defined(__linux__)
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0) return false;
    for (unsigned long type : COPY_ON_WRITE_FILE_SYSTEMS) {
        if (static_cast<unsigned long>(system.f_type) == type) return true;
    }
#else
    (void)fd;
#endif
    return false;
}

// Whether the free space of the found file's file system takes the image,
// where no reservation can say so: the blocks the file lacks, or on a
// copy-on-write file system all of them, and some room for the blocks that
// map them.
bool enoughFreeSpace(std::uint32_t size) {
    struct statvfs system {};
    if (::fstatvfs(found.fd, &system) != 0) return true; // it cannot tell: the write will
    const std::uint64_t free = static_cast<std::uint64_t>(system.f_bavail) * system.f_frsize;
    if (copyOnWrite(found.fd)) {
        // The free space such a file system tells is an estimate, and its
        // own blocks that map the new ones come from the same space.
        return free >= std::uint64_t{size} + size / 4 + (std::uint64_t{1} << 20);
    }
    const std::uint64_t allocated = static_cast<std::uint64_t>(found.before.st_blocks) * 512U;
    if (allocated >= size) return true;
    return free >= size - allocated + size / 128 + 16 * static_cast<std::uint64_t>(system.f_frsize);
}

bool copyExtendedAttributes(int from, int to) {
#if defined(__linux__)
    static char names[65536];
    static char value[65536];
    const ssize_t listed = ::flistxattr(from, names, sizeof names);
    if (listed < 0) return errno == ENOTSUP; // a file system without them
    for (const char* name = names; name < names + listed; name += std::strlen(name) + 1) {
        const ssize_t length = ::fgetxattr(from, name, value, sizeof value);
        if (length < 0 || ::fsetxattr(to, name, value, static_cast<std::size_t>(length), 0) != 0) return false;
    }
#else
    (void)from;
    (void)to;
#endif
    return true;
}

// The found file's owner, group, permission bits and extended attributes
// (its ACL among them) on the new file; false where the user may not set them.
bool carryFoundAttributes() {
    const struct stat& old = found.before;
    if ((old.st_uid != fresh.made.st_uid || old.st_gid != fresh.made.st_gid) &&
        ::fchown(fresh.fd, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    return ::fchmod(fresh.fd, old.st_mode & 07777) == 0 && copyExtendedAttributes(found.fd, fresh.fd);
}

// Removes the new file's hidden name, only while it still leads to the file
// the run made: whoever put another file there keeps it.
void removeHiddenName() {
    if (!fresh.named) return;
    struct stat named {};
    if (::lstat(fresh.name, &named) == 0 && sameFile(named, fresh.made)) ::unlink(fresh.name);
    fresh.named = false;
}

// Gives back only what the reservation added: the blocks past the end the
// file has at this moment (it had none of its own there, or it would not
// have been reserved), never a byte below that end, and the times as they
// stand before the blocks go.
void giveBackReservation() {
    if (!found.reserved) return;
    found.reserved = false;
    struct stat now {};
    if (::fstat(found.fd, &now) != 0) return;
    const off_t end = now.st_size;
#if defined(__linux__)
    // Some file systems punch past the end of a file, others (ext4) give the
    // blocks there back only when the file is cut to the length it has.
    if (reservedSize > end) {
        (void)::fallocate(found.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end, reservedSize - end);
    }
#endif
    const int cut = ::ftruncate(found.fd, end);
    (void)cut;
    const struct timespec times[2] = {now.st_atim, now.st_mtim};
    (void)::futimens(found.fd, times);
}

// Waits for the file's advisory lock; true also where its file system has
// no locks, which leaves no turns to take.
bool lockFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    }
    return true;
}

// True when the file has blocks for exactly its bytes: no holes inside it,
// whose filling could not be told from its own blocks when they go back, and
// none past its end, which a reservation would take for its own.
bool blocksMatchSize(const struct stat& file) {
    const std::uint64_t unit = file.st_blksize > 0 ? static_cast<std::uint64_t>(file.st_blksize) : 512U;
    const std::uint64_t needed = (static_cast<std::uint64_t>(file.st_size) + unit - 1) / unit * unit;
    return static_cast<std::uint64_t>(file.st_blocks) * 512U == needed;
}

// True while the output's name still leads to the found file.
bool foundAtName() {
    struct stat named {};
    return ::lstat(outputName.c_str(), &named) == 0 && sameFile(named, found.before);
}

// Async-signal-safe: the handler of an ending signal runs it.
void discardNow() {
    removeHiddenName();
    if (found.fd >= 0) giveBackReservation();
}

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    discardNow();
    endBySignal(signal);
    errno = savedErrno;
}

// Why a new file could not be made: the folder's rules, or the disk.
NewFileMade whyNotMade(int error) {
    return error == EACCES || error == EPERM || error == EROFS ? NewFileMade::NotHere : NewFileMade::Failed;
}

// Named after the output, so that a file left by SIGKILL tells whose it is.
std::string hiddenBase() { return baseOf(outputName).substr(0, 160); }

// The attempt's hidden name in fresh.name; false when it would be too long.
bool hiddenName(const std::string& base, int attempt) {
    const int length =
        std::snprintf(fresh.name, sizeof fresh.name, "%s/.%s.hexflat-%ld-%d", folderOf(outputName).c_str(),
                      base.c_str(), static_cast<long>(::getpid()), attempt);
    return length >= 0 && static_cast<std::size_t>(length) < sizeof fresh.name;
}

// Where the file system has no file without a name: one under a hidden name.
NewFileMade makeHiddenFile(bool likeFound) {
    const std::string base = hiddenBase();
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!hiddenName(base, attempt)) return NewFileMade::Failed;
        const int fd =
            ::open(fresh.name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, likeFound ? 0600 : 0666);
        if (fd >= 0) {
            fresh.fd = fd;
            fresh.named = true;
            return ::fstat(fd, &fresh.made) == 0 ? NewFileMade::Made : NewFileMade::Failed;
        }
        if (errno != EEXIST) return whyNotMade(errno);
    }
    return NewFileMade::Failed;
}

// Gives the new file, made without a name, its hidden name beside the
// output. Linked in by its descriptor; a user without the right to that (it
// needs CAP_DAC_READ_SEARCH) links it through /proc.
bool linkHiddenName() {
    const std::string base = hiddenBase();
    char byDescriptor[64];
    std::snprintf(byDescriptor, sizeof byDescriptor, "/proc/self/fd/%d", fresh.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!hiddenName(base, attempt)) return false;
        int linked = ::linkat(fresh.fd, "", AT_FDCWD, fresh.name, AT_EMPTY_PATH);
        if (linked != 0 && errno != EEXIST) {
            linked = ::linkat(AT_FDCWD, byDescriptor, AT_FDCWD, fresh.name, AT_SYMLINK_FOLLOW);
        }
        if (linked == 0) {
            fresh.named = true;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// The new file, under its hidden name, takes the found file's place. Where
// the file system exchanges two names in one step, the file then under the
// hidden name must be the found one; any other file was put at the output's
// name meanwhile, and gets it back. Elsewhere the name is checked, then
// replaced: a file put there between the two steps is lost.
bool replaceFound() {
    struct stat named {};
    if (::renameat2(AT_FDCWD, fresh.name, AT_FDCWD, outputName.c_str(), RENAME_EXCHANGE) == 0) {
        if (::lstat(fresh.name, &named) != 0 || !sameFile(named, found.before)) {
            (void)::renameat2(AT_FDCWD, fresh.name, AT_FDCWD, outputName.c_str(), RENAME_EXCHANGE);
            return false;
        }
        fresh.named = false; // the hidden name holds the old file now
        return ::unlink(fresh.name) == 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (!foundAtName()) return false;
    if (::rename(fresh.name, outputName.c_str()) != 0) return false;
    fresh.named = false;
    return true;
}

// The new file, under its hidden name, takes the output's name where nothing
// stands; a file that appeared there meanwhile keeps it.
bool appearAtName() {
    if (::renameat2(AT_FDCWD, fresh.name, AT_FDCWD, outputName.c_str(), RENAME_NOREPLACE) == 0) {
        fresh.named = false;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A link, unlike a rename, never takes the place of another file.
    if (::link(fresh.name, outputName.c_str()) != 0) return false;
    removeHiddenName();
    return true;
}

// Syncs the folder of the output's name, where its file system can.
bool syncFolder() {
    const int fd = ::open(folderOf(outputName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
}

} // namespace

FoundOutput openFoundFile(const char* path) {
    catchEndingSignals(onEndingSignal);
    outputName = path;
    if (outputName.empty() || outputName.back() == '/' || !followLinks(outputName)) return FoundOutput::Unusable;
    // Without O_NONBLOCK a FIFO that nobody reads would hold the run forever;
    // with it such a FIFO cannot be opened, and the flag is dropped again at
    // once. O_NOFOLLOW: a link put at the name since it was followed is refused.
    const int fd = ::open(outputName.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? FoundOutput::Nothing : FoundOutput::Unusable;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    const EndingSignalsHeld held;
    found.fd = fd;
    if (::fstat(fd, &found.before) != 0) return FoundOutput::Unusable;
    found.regular = S_ISREG(found.before.st_mode);
    return found.regular ? FoundOutput::RegularFile : FoundOutput::OtherFile;
}

bool foundFileHasOtherNames() { return found.before.st_nlink > 1; }

bool foundFileIsInput() {
    struct stat input {};
    return found.fd >= 0 && ::fstat(inputDescriptor(), &input) == 0 && sameFile(input, found.before);
}

NewFileMade makeNewFile(bool likeFound) {
    const EndingSignalsHeld held; // the handler sees the file only together with its name
    NewFileMade made = NewFileMade::Failed;
#if defined(O_TMPFILE)
    // Without a name until its last step, so that nothing that ends the run
    // before then (SIGKILL, a crash) leaves a file in the folder. A copy of
    // the found file is no one else's to open until it has the found file's
    // owner and bits.
    const int fd = ::open(folderOf(outputName).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, likeFound ? 0600 : 0666);
    if (fd >= 0) {
        fresh.fd = fd;
        made = ::fstat(fd, &fresh.made) == 0 ? NewFileMade::Made : NewFileMade::Failed;
    }
#endif
    if (fresh.fd < 0) made = makeHiddenFile(likeFound);
    if (made == NewFileMade::Made && likeFound && !carryFoundAttributes()) made = NewFileMade::NotHere;
    if (made != NewFileMade::Made) {
        removeHiddenName();
        if (fresh.fd >= 0) ::close(fresh.fd);
        fresh = NewFile{};
    }
    return made;
}

bool reserveNewFile(const std::uint8_t* image, std::uint32_t size) {
    // A reservation past the limit succeeds, and the writes fail later.
    if (!withinSizeLimit(size)) return false;
    const int error = reserveSpace(fresh.fd, 0, size);
    if (error != EOPNOTSUPP) return error == 0;
    // The image's bytes take the room instead, so that a full disk shows
    // before any record is read.
    return writeAll(fresh.fd, image, size, 0);
}

bool foundFileFits(std::uint32_t size) {
    if (!withinSizeLimit(size)) return false;
    // Runs that write this file in place take turns from here to their end,
    // so that two images never mix and no run gives back what another wrote.
    // What the file is like is read again once the turn is this run's.
    if (!lockFile(found.fd)) return false;
    {
        const EndingSignalsHeld held;
        if (::fstat(found.fd, &found.before) != 0) return false;
    }
    // Setting the times it has tells whether the run may put them back: only
    // the file's owner may, and a reservation moves them.
    const struct timespec times[2] = {found.before.st_atim, found.before.st_mtim};
    const bool timesGoBack = ::futimens(found.fd, times) == 0;
    if (timesGoBack && blocksMatchSize(found.before) && !copyOnWrite(found.fd)) {
        const EndingSignalsHeld held;
        found.reserved = true; // also a reservation that failed half-way goes back
        reservedSize = size;
        const int error = reserveSpace(found.fd, FALLOC_FL_KEEP_SIZE, size);
        (void)::futimens(found.fd, times);
        if (error != EOPNOTSUPP) return error == 0;
        found.reserved = false;
    }
    return enoughFreeSpace(size);
}

bool writeNewFile(const std::uint8_t* bytes, std::size_t n) {
    // On the disk before it takes the name: a rename is only as durable as
    // what it renames.
    return writeAll(fresh.fd, bytes, n, 0) && ::fsync(fresh.fd) == 0;
}

bool putNewFileInPlace(bool replacing) {
    const EndingSignalsHeld held; // the name changes hands together with the record of it
    if (!fresh.named && !linkHiddenName()) return false;
    // Closed before it takes the name, so that an error that shows only at
    // the close (a network file system, a quota) still keeps the old image.
    const int fd = fresh.fd;
    fresh.fd = -1;
    if (::close(fd) != 0) return false;
    if (!(replacing ? replaceFound() : appearAtName())) return false;
    // The name survives a crash once its folder is on the disk too.
    return syncFolder();
}

bool writeFoundFile(const std::uint8_t* bytes, std::size_t n) {
    // A device that keeps what it is given (a disk) has it kept before the
    // run ends; a pipe, a terminal or /dev/null has nothing to sync.
    const bool keeps = found.regular || S_ISBLK(found.before.st_mode);
    if (!found.regular) return writeAll(found.fd, bytes, n) && (!keeps || ::fsync(found.fd) == 0);
    // A signal acts once the image is whole under every name of the file.
    const EndingSignalsHeld held;
    found.reserved = false; // the reserved blocks are the image's from here on
    const bool written = writeAll(found.fd, bytes, n, 0) && ::ftruncate(found.fd, static_cast<off_t>(n)) == 0;
    if (!written) {
        const int cut = ::ftruncate(found.fd, 0);
        (void)cut;
    }
    // A file moved onto the name meanwhile would leave the image under the
    // file's other names only.
    return written && ::fsync(found.fd) == 0 && foundAtName();
}

void discardImageFiles() {
    const EndingSignalsHeld held;
    discardNow();
}

bool endImageFileSteps() {
    const EndingSignalsHeld held;
    releaseEndingSignals();
    bool kept = true;
    if (fresh.fd >= 0) kept = ::close(fresh.fd) == 0;
    if (found.fd >= 0) kept = ::close(found.fd) == 0 && kept;
    fresh = NewFile{};
    found = FoundFile{};
    reservedSize = 0;
    return kept;
}
