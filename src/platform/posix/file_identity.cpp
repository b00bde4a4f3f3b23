#include "platform/file_identity.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/input_descriptor.hpp"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

bool pathExists(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

bool isInputFile(const char* path) {
    struct stat in {};
    struct stat out {};
    return ::fstat(inputDescriptor(), &in) == 0 && ::stat(path, &out) == 0 && sameFile(in, out);
}

// hexflat in.mot out.bin > out.bin, or /dev/stdout into a pipe. A character
// device may be both: /dev/null discards, a terminal shows.
bool isStandardOutput(const char* path) {
    struct stat console {};
    struct stat out {};
    return ::fstat(STDOUT_FILENO, &console) == 0 && !S_ISCHR(console.st_mode) && ::stat(path, &out) == 0 &&
           sameFile(console, out);
}
