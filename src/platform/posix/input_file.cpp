#include "platform/input_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/input_descriptor.hpp"

namespace {

int inputFd = -1;

} // namespace

int inputDescriptor() { return inputFd; }

bool openInputFile(const char* path) {
    inputFd = ::open(path, O_RDONLY | O_CLOEXEC);
    return inputFd >= 0;
}

bool inputFileIsFolder() {
    struct stat in {};
    return ::fstat(inputFd, &in) == 0 && S_ISDIR(in.st_mode);
}

std::ptrdiff_t readInputFile(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(inputFd, buffer, capacity);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

void closeInputFile() {
    if (inputFd >= 0) ::close(inputFd);
    inputFd = -1;
}
