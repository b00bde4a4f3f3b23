#include "platform/image_file.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/removal_on_signal.hpp"
#include "platform/posix/same_file.hpp"
#include "platform/posix/write_all.hpp"

namespace {

struct ImageFile {
    int fd = -1;
    std::string path;
    std::string ownName; // the name that is this regular file itself, no link; empty when there is none
    bool regular = false;
    bool created = false; // nothing was there before the run
    bool writing = false; // writeImageFile has begun
};

ImageFile output;

bool nameIsFile(const char* name, const struct stat& opened) {
    struct stat named {};
    return ::lstat(name, &named) == 0 && S_ISREG(named.st_mode) && sameFile(named, opened);
}

// The name under which the opened file can be removed: path itself, or for
// a file created through a link that led nowhere, the name the link gives.
std::string ownNameOf(const char* path, const struct stat& opened, bool created) {
    if (nameIsFile(path, opened)) return path;
    if (!created) return "";
    char* resolved = ::realpath(path, nullptr);
    std::string name = resolved != nullptr && nameIsFile(resolved, opened) ? resolved : "";
    std::free(resolved);
    return name;
}

// 0 when the space for size bytes is reserved without changing the file's
// size, else the error.
int reserveSpace(int fd, std::uint32_t size) {
#if defined(__linux__)
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
#else
    (void)fd;
    (void)size;
    return EOPNOTSUPP;
#endif
}

// False when a file-size limit keeps a file from reaching size bytes.
bool withinSizeLimit(std::uint32_t size) {
    struct rlimit limit {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur;
}

const char* ownNameOrNull() { return output.ownName.empty() ? nullptr : output.ownName.c_str(); }

} // namespace

bool createImageFile(const char* path) {
    const GuardedSignalsHeld held; // no signal between creating the file and guarding it
    output = ImageFile{};
    // Without O_NONBLOCK a FIFO that nobody reads would hold the run forever;
    // with it such a FIFO cannot be opened, and the flag is dropped again at once.
    constexpr int FLAGS = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK;
    output.fd = ::open(path, FLAGS | O_EXCL, 0666);
    output.created = output.fd >= 0;
    if (output.fd < 0 && errno == EEXIST) {
        // Something is there: a file, or a link that may lead nowhere yet.
        struct stat target {};
        const bool targetThere = ::stat(path, &target) == 0;
        output.fd = ::open(path, FLAGS, 0666);
        output.created = output.fd >= 0 && !targetThere;
    }
    if (output.fd < 0) return false;
    const int flags = ::fcntl(output.fd, F_GETFL);
    if (flags >= 0) ::fcntl(output.fd, F_SETFL, flags & ~O_NONBLOCK);
    output.path = path;
    struct stat opened {};
    output.regular = ::fstat(output.fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!output.regular) return true;
    output.ownName = ownNameOf(path, opened, output.created);
    if (output.created) armRemovalOnSignal(ownNameOrNull(), output.fd);
    return true;
}

bool reserveImageFile(const std::uint8_t* image, std::uint32_t size) {
    if (!output.regular) return true;
    // A reservation past the limit succeeds, and the writes fail later.
    if (!withinSizeLimit(size)) return false;
    // A reservation counts as a change of the file's contents and moves its
    // time stamps: a file that was there gets them back, so that make does
    // not take an old image for newer than its input.
    struct stat before {};
    const bool keepTimes = !output.created && ::fstat(output.fd, &before) == 0;
    const int error = reserveSpace(output.fd, size);
    if (keepTimes) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::futimens(output.fd, times);
    }
    if (error != EOPNOTSUPP) return error == 0;
    // The file system cannot reserve. A file the run created takes the
    // image's bytes instead, so that a full disk shows before any record is
    // read; a file that was there stays as it is until the image is written.
    return !output.created || writeAll(output.fd, image, size);
}

bool writeImageFile(const std::uint8_t* bytes, std::size_t n) {
    if (output.regular && !output.created && !output.writing) armRemovalOnSignal(ownNameOrNull(), output.fd);
    output.writing = true;
    if (output.regular && ::lseek(output.fd, 0, SEEK_SET) != 0) return false;
    if (!writeAll(output.fd, bytes, n)) return false;
    // A file that was longer, and the bytes written ahead of the records,
    // end where the image ends.
    return !output.regular || ::ftruncate(output.fd, static_cast<off_t>(n)) == 0;
}

bool closeImageFile() {
    // The image is complete. On a failed close discardImageFile cuts and
    // removes the file by its name.
    disarmRemovalOnSignal();
    const int fd = output.fd;
    output.fd = -1;
    return ::close(fd) == 0;
}

void discardImageFile() {
    if (output.regular && (output.created || output.writing)) {
        // Cut first, so that another name of the file (a hard link, a link
        // that leads to it) is left with nothing rather than half an image.
        const int cut = output.fd >= 0 ? ::ftruncate(output.fd, 0) : ::truncate(output.path.c_str(), 0);
        (void)cut;
        if (!output.ownName.empty()) ::unlink(output.ownName.c_str());
    }
    disarmRemovalOnSignal();
    if (output.fd >= 0) ::close(output.fd);
    output = ImageFile{};
}
