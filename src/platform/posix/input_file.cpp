/*
 * Opens, examines, reads and closes one input at a time, all through the shared descriptor, which
 * a failed open leaves at -1.
 */
#include "platform/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/input_descriptor.hpp"
#include "platform/posix/read_retried.hpp"

bool openInputFile(const char* path) {
    setInputDescriptor(::open(path, O_RDONLY | O_CLOEXEC));
    return inputDescriptor() >= 0;
}

bool inputFileIsFolder() {
    struct stat in {};
    return ::fstat(inputDescriptor(), &in) == 0 && S_ISDIR(in.st_mode);
}

std::ptrdiff_t readInputFile(char* buffer, std::size_t capacity) {
    return readRetried(inputDescriptor(), buffer, capacity);
}

void closeInputFile() {
    // Closing twice, or after a failed open, does nothing.
    if (inputDescriptor() >= 0) ::close(inputDescriptor());
    setInputDescriptor(-1);
}
