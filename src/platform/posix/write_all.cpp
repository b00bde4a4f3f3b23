/*
 * Repeats pwrite or write on the remaining bytes until none are left.
 */
#include "platform/posix/write_all.hpp"

#include <cerrno>

#include <unistd.h>

bool writeAll(int fd, const void* bytes, std::size_t n, off_t offset) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (n > 0) {
        const ssize_t put = offset >= 0 ? ::pwrite(fd, next, n, offset) : ::write(fd, next, n);
        // An interrupted call wrote nothing, so the same range is tried again.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        next += put;
        n -= static_cast<std::size_t>(put);
        if (offset >= 0) offset += put;
    }
    return true;
}
