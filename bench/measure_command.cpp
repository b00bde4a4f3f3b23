// hexflat_measure: runs one command and reports its wall time and peak
// resident memory, for the benchmark (GNU time is not on every machine).
//
//   hexflat_measure [--console FILE] [--limit SECONDS] COMMAND [ARGUMENT...]
//
// The command runs with standard input from /dev/null and its standard output
// and error stream to /dev/null, or both to FILE when given. Prints one line
// to standard output: wall seconds, peak resident set in KiB (ru_maxrss) and
// the exit status (128 + the signal number when a signal ended it), or the
// word timeout when the command ran longer than the limit and was killed.
// Exits with 0 when the command could be run and waited for, whatever its
// status; with 2 otherwise.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

volatile sig_atomic_t timedOut = 0;
pid_t child = -1;

void killChild(int) {
    timedOut = 1;
    kill(child, SIGKILL);
}

double secondsNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int openOrFail(const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "hexflat_measure: cannot open %s: %s\n", path, std::strerror(errno));
        _exit(2);
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    const char* consolePath = "/dev/null";
    unsigned limit = 0;
    for (; first + 1 < argc; first += 2) {
        if (std::strcmp(argv[first], "--console") == 0) {
            consolePath = argv[first + 1];
        } else if (std::strcmp(argv[first], "--limit") == 0) {
            limit = static_cast<unsigned>(std::strtoul(argv[first + 1], nullptr, 10));
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: hexflat_measure [--console FILE] [--limit SECONDS] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const int input = openOrFail("/dev/null", O_RDONLY);
    const int output = openOrFail(consolePath, O_WRONLY | O_CREAT | O_TRUNC);

    const double started = secondsNow();
    child = fork();
    if (child < 0) {
        std::fprintf(stderr, "hexflat_measure: fork: %s\n", std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "hexflat_measure: cannot run %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }

    if (limit > 0) {
        struct sigaction onAlarm {};
        onAlarm.sa_handler = killChild;
        sigaction(SIGALRM, &onAlarm, nullptr);
        alarm(limit);
    }

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "hexflat_measure: wait4: %s\n", std::strerror(errno));
            return 2;
        }
    }
    const double wall = secondsNow() - started;
    alarm(0);
    if (timedOut) {
        std::printf("%.6f %ld timeout\n", wall, usage.ru_maxrss);
        return 0;
    }
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %d\n", wall, usage.ru_maxrss, exitStatus);
    return 0;
}
