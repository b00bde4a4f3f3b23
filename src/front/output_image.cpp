#include "front/output_image.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/removal_on_signal.hpp"

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

struct OutputStream {
    int fd = -1;
    std::string path;
    bool removable = false; // the run created a regular file under this very name
    std::uint8_t buffer[kBufferSize];
    std::uint32_t bufferOffset = 0; // file offset of buffer[0]
    std::size_t bufferLength = 0;
};

OutputStream output;

// Writes at offset, or at the file's own position when there is no offset
// (the fill, which also goes through a FIFO: it needs no seek).
constexpr std::int64_t kInSequence = -1;

bool writeAt(std::int64_t offset, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t put = offset == kInSequence ? ::write(output.fd, bytes, n)
                                                  : ::pwrite(output.fd, bytes, n, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        bytes += put;
        n -= static_cast<std::size_t>(put);
        if (offset != kInSequence) offset += put;
    }
    return true;
}

bool flushBuffer() {
    const bool ok = writeAt(output.bufferOffset, output.buffer, output.bufferLength);
    output.bufferLength = 0;
    return ok;
}

} // namespace

bool openOutputImage(const char* path) {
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
    output.removable = ::fstat(output.fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                       ::lstat(path, &named) == 0 && S_ISREG(named.st_mode) &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    if (output.removable) armRemovalOnSignal(output.path.c_str(), output.fd);
    return true;
}

bool isOutputImageOpen() { return output.fd >= 0; }

bool fillOutputImage(std::uint32_t size) {
    // The file was just created or cut to zero: its position is offset 0.
    std::memset(output.buffer, FILL_BYTE, kBufferSize);
    std::uint32_t done = 0;
    while (done < size) {
        const std::uint32_t chunk = size - done < kBufferSize ? size - done : kBufferSize;
        if (!writeAt(kInSequence, output.buffer, chunk)) return false;
        done += chunk;
    }
    return true;
}

bool placeImageBytes(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    const bool continues = output.bufferLength > 0 &&
                           offset == output.bufferOffset + output.bufferLength;
    if (!continues || output.bufferLength + n > kBufferSize) {
        if (output.bufferLength > 0 && !flushBuffer()) return false;
        output.bufferOffset = offset;
    }
    std::memcpy(output.buffer + output.bufferLength, bytes, n);
    output.bufferLength += n;
    return true;
}

bool closeOutputImage() {
    // On a failed flush the file stays open for discardOutputImage to cut.
    if (output.bufferLength > 0 && !flushBuffer()) return false;
    const int fd = output.fd;
    output.fd = -1;
    if (::close(fd) != 0) return false;
    disarmRemovalOnSignal(); // the image is complete
    return true;
}

void discardOutputImage() {
    // An output that stays (a device, a FIFO, a file behind a symbolic link)
    // keeps every good record placed before the failure, as if written at once.
    if (!output.removable && output.fd >= 0 && output.bufferLength > 0) flushBuffer();
    output.bufferLength = 0;
    if (output.removable && ::unlink(output.path.c_str()) != 0) {
        // A folder that does not let the file go: leave it empty rather than
        // holding an image that looks complete.
        const int cut = output.fd >= 0 ? ::ftruncate(output.fd, 0) : ::truncate(output.path.c_str(), 0);
        (void)cut;
    }
    disarmRemovalOnSignal();
    if (output.fd >= 0) ::close(output.fd);
    output.fd = -1;
    output.removable = false;
}
