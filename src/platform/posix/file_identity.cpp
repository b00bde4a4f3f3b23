#include "platform/file_identity.hpp"

#include <cstddef>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/posix/input_descriptor.hpp"
#include "platform/posix/read_retried.hpp"
#include "platform/posix/same_file.hpp"
#include "platform/posix/tty_drivers.hpp"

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

// hexflat in.mot out.bin > out.bin, or /dev/stdout into a pipe. A device
// never counts: /dev/null discards, and a terminal is isTerminal's.
bool isStandardOutput(const char* path) {
    struct stat console {};
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &console) != 0 || ::stat(path, &out) != 0) return false;
    return !S_ISCHR(console.st_mode) && sameFile(console, out);
}

namespace {

// The kernel's table of terminal drivers, at most this long; empty where the
// system has none.
constexpr std::size_t MOST_DRIVERS_TEXT = 65536;

std::string ttyDrivers() {
    std::string text;
    const int fd = ::open("/proc/tty/drivers", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t got = 0;
    while (text.size() < MOST_DRIVERS_TEXT && (got = readRetried(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// Where the kernel lists no drivers: the terminals the process knows, those
// of its standard descriptors and its own (/dev/tty).
bool isKnownTerminal(dev_t device) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device && ::isatty(fd)) return true;
    }
    struct stat own {};
    return ::stat("/dev/tty", &own) == 0 && own.st_rdev == device;
}

} // namespace

// Told by the device's numbers, without opening it: opening a serial line
// raises its modem lines (and resets many a board), opening /dev/ptmx makes
// a new pseudo-terminal, and another device may act on being opened at all.
bool isTerminal(const char* path) {
    struct stat out {};
    if (::stat(path, &out) != 0 || !S_ISCHR(out.st_mode)) return false;
    const std::string drivers = ttyDrivers();
    if (drivers.empty()) return isKnownTerminal(out.st_rdev);
    return ttyDriversHoldDevice(drivers, major(out.st_rdev), minor(out.st_rdev));
}
