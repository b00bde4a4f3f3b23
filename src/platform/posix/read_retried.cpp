/*
 * Repeats one read while it fails with EINTR; short counts and end of file return unchanged.
 */
#include "platform/posix/read_retried.hpp"

#include <cerrno>

#include <unistd.h>

ssize_t readRetried(int fd, void* buffer, std::size_t n, off_t offset) {
    for (;;) {
        const ssize_t got = offset >= 0 ? ::pread(fd, buffer, n, offset) : ::read(fd, buffer, n);
        if (got >= 0 || errno != EINTR) return got;
    }
}
