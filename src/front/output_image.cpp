#include "front/output_image.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool writeAt(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::pwrite(output.fd, bytes, n, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        bytes += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint32_t>(put);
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
    output.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output.fd < 0) return false;
    output.path = path;
    struct stat opened {};
    struct stat named {};
    output.removable = ::fstat(output.fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                       ::lstat(path, &named) == 0 && S_ISREG(named.st_mode) &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    return true;
}

bool isOutputImageOpen() { return output.fd >= 0; }

bool fillOutputImage(std::uint32_t size) {
    std::memset(output.buffer, FILL_BYTE, kBufferSize);
    std::uint32_t offset = 0;
    while (offset < size) {
        const std::uint32_t chunk = size - offset < kBufferSize ? size - offset : kBufferSize;
        if (!writeAt(offset, output.buffer, chunk)) return false;
        offset += chunk;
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
    bool ok = output.bufferLength == 0 || flushBuffer();
    if (::close(output.fd) != 0) ok = false;
    output.fd = -1;
    return ok;
}

void discardOutputImage() {
    if (output.fd >= 0) ::close(output.fd);
    output.fd = -1;
    output.bufferLength = 0;
    if (output.removable) ::unlink(output.path.c_str());
    output.removable = false;
}
