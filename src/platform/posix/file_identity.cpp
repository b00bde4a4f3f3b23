#include "platform/file_identity.hpp"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/input_descriptor.hpp"
#include "platform/posix/same_file.hpp"

bool pathExists(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

bool isInputFile(const char* path) {
    struct stat in {};
    struct stat out {};
    return ::fstat(inputDescriptor(), &in) == 0 && ::stat(path, &out) == 0 && sameFile(in, out);
}

bool isFolder(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// hexflat in.mot out.bin > out.bin, or /dev/stdout into a pipe. A character
// device may be either: /dev/null discards, a terminal shows. A terminal is
// the same one when it is the same device, or when the name is the general
// name of the process's own terminal (/dev/tty) and standard output shows on
// that terminal.
bool isStandardOutput(const char* path) {
    struct stat console {};
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &console) != 0 || ::stat(path, &out) != 0) return false;
    if (!S_ISCHR(console.st_mode)) return sameFile(console, out);
    if (!S_ISCHR(out.st_mode) || !::isatty(STDOUT_FILENO)) return false;
    if (out.st_rdev == console.st_rdev) return true;
    struct stat ownTerminal {};
    return ::stat("/dev/tty", &ownTerminal) == 0 && out.st_rdev == ownTerminal.st_rdev &&
           ::tcgetsid(STDOUT_FILENO) == ::getsid(0);
}
