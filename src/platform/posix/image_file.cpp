#include "platform/image_file.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/removal_on_signal.hpp"

namespace {

struct ImageFile {
    int fd = -1;
    std::string path;
    bool removable = false; // the run created a regular file under this very name
};

ImageFile output;

bool isRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool reserveSpace(int fd, std::uint32_t size) {
#if defined(__linux__)
    return ::fallocate(fd, 0, 0, static_cast<off_t>(size)) == 0;
#else
    return ::posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0;
#endif
}

} // namespace

bool createImageFile(const char* path) {
    const GuardedSignalsHeld held; // no signal between creating the file and guarding it
    // Without O_NONBLOCK a FIFO that nobody reads would hold the run forever;
    // with it such a FIFO cannot be opened, and the flag is dropped again at once.
    output.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (output.fd < 0) return false;
    const int flags = ::fcntl(output.fd, F_GETFL);
    if (flags >= 0) ::fcntl(output.fd, F_SETFL, flags & ~O_NONBLOCK);
    output.path = path;
    struct stat opened {};
    struct stat named {};
    output.removable = ::fstat(output.fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::lstat(path, &named) == 0 &&
                       S_ISREG(named.st_mode) && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    if (output.removable) armRemovalOnSignal(output.path.c_str(), output.fd);
    return true;
}

bool imageFileIsRemovable() { return output.removable; }

bool reserveImageFile(const std::uint8_t* image, std::uint32_t size) {
    if (!isRegularFile(output.fd)) return true;
    if (reserveSpace(output.fd, size)) return true;
    // A reservation that failed part-way may have left the file longer: the
    // image goes into an empty file, and its bytes take the space.
    return ::ftruncate(output.fd, 0) == 0 && writeImageFile(image, size) && ::lseek(output.fd, 0, SEEK_SET) == 0;
}

bool writeImageFile(const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::write(output.fd, bytes, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

bool closeImageFile() {
    // On a failed close the guard stays, and discardImageFile removes the file by its name.
    const int fd = output.fd;
    output.fd = -1;
    if (::close(fd) != 0) return false;
    disarmRemovalOnSignal(); // the image is complete
    return true;
}

void discardImageFile() {
    // A file still open may go: it is removed first, and where its folder
    // does not let it go, left empty rather than looking complete.
    if (output.removable && ::unlink(output.path.c_str()) != 0) {
        const int cut = output.fd >= 0 ? ::ftruncate(output.fd, 0) : ::truncate(output.path.c_str(), 0);
        (void)cut;
    }
    disarmRemovalOnSignal();
    if (output.fd >= 0) ::close(output.fd);
    output.fd = -1;
    output.removable = false;
}
