#include "platform/input_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/input_descriptor.hpp"

bool openInputFile(const char* path) {
    setInputDescriptor(::open(path, O_RDONLY | O_CLOEXEC));
    return inputDescriptor() >= 0;
}

bool inputFileIsFolder() {
    struct stat in {};
    return ::fstat(inputDescriptor(), &in) == 0 && S_ISDIR(in.st_mode);
}

std::ptrdiff_t readInputFile(char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t got = ::read(inputDescriptor(), buffer, capacity);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

void closeInputFile() {
    if (inputDescriptor() >= 0) ::close(inputDescriptor());
    setInputDescriptor(-1);
}
