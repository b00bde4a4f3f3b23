// Preloaded into hexflat by the fault launcher: makes the writes of a large
// block into a regular file slow, so that a test can send a signal while the
// image is being written, and can make the disk fill up part-way through.
//
//   HEXFLAT_SLOW_WRITES_MARK=PATH  the file created when the first such write
//                                  begins, for the test to wait for
//   HEXFLAT_FULL_AFTER=BYTES       such writes fail with ENOSPC once they have
//                                  put that many bytes in all
//
// Each write of at least 4 KiB to a regular file beyond the standard
// descriptors puts at most 64 KiB, after a pause of 20 ms.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

constexpr std::size_t LARGE_WRITE = 4096;
constexpr std::size_t MOST_PER_WRITE = 65536;
constexpr useconds_t PAUSE_US = 20000;

bool marked = false;
unsigned long long written = 0;

bool slowed(int fd, std::size_t n) {
    struct stat st {};
    return fd > 2 && n >= LARGE_WRITE && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// How many bytes this write may put; 0 with errno set when the disk is full.
std::size_t beforeWrite(std::size_t n) {
    if (!marked) {
        marked = true;
        if (const char* mark = std::getenv("HEXFLAT_SLOW_WRITES_MARK")) {
            const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
    }
    ::usleep(PAUSE_US);
    std::size_t allowed = n < MOST_PER_WRITE ? n : MOST_PER_WRITE;
    if (const char* full = std::getenv("HEXFLAT_FULL_AFTER")) {
        const unsigned long long limit = std::strtoull(full, nullptr, 10);
        const unsigned long long room = written < limit ? limit - written : 0;
        if (allowed > room) allowed = static_cast<std::size_t>(room);
        if (allowed == 0) errno = ENOSPC;
    }
    return allowed;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void* bytes, std::size_t n) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
    if (!slowed(fd, n)) return real(fd, bytes, n);
    const std::size_t allowed = beforeWrite(n);
    if (allowed == 0) return -1;
    const ssize_t put = real(fd, bytes, allowed);
    if (put > 0) written += static_cast<unsigned long long>(put);
    return put;
}

extern "C" ssize_t pwrite(int fd, const void* bytes, std::size_t n, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite");
    if (!slowed(fd, n)) return real(fd, bytes, n, offset);
    const std::size_t allowed = beforeWrite(n);
    if (allowed == 0) return -1;
    const ssize_t put = real(fd, bytes, allowed, offset);
    if (put > 0) written += static_cast<unsigned long long>(put);
    return put;
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, std::size_t n, off_t offset) {
    return pwrite(fd, bytes, n, offset);
}
