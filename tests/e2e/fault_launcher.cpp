// Starts a program under conditions that the fault tests need and a plain
// child process does not give: a file size limit, a file system that cannot
// reserve space, another user, standard descriptors closed, broken or
// redirected into a file, a standard input that is non-blocking and answers
// late, an ignored signal, a fault inside a held section, and its process id
// written down for a test that signals it. The program never leaves a core file, whatever signal ends it,
// and a program built with AddressSanitizer leaves the fault signals to it.
//
//   hexflat_fault_launcher [options] -- program arguments...
//     --file-size-limit=BYTES  RLIMIT_FSIZE, with SIGXFSZ at its default
//     --no-fallocate           fallocate fails with EOPNOTSUPP, as on a file
//                              system that cannot reserve space
//     --user=UID               drop to that user and group (needs root)
//     --close=FD               close descriptor FD
//     --stdout=PATH            standard output: PATH, created or cut to zero
//     --broken-stdout          standard output: a pipe nobody reads
//     --late-stdin=TEXT        standard input: a non-blocking pipe that gets
//                              TEXT some time after the program started
//     --ignore=SIGNAL          the signal (a number) ignored, as nohup does
//     --pid-file=PATH          the process id, written before the program starts
//     --memory-limit=BYTES     RLIMIT_AS, as `ulimit -v` sets it
//     --slow-writes=PATH       large writes into regular files made slow, PATH
//                              created when the first begins (slow_writes.cpp)
//     --full-after=BYTES       with --slow-writes: the disk full after BYTES
//     --no-tmpfile             no file without a name (O_TMPFILE fails with
//                              EOPNOTSUPP), as on vfat or NFS
//     --no-empty-path-link     linkat with AT_EMPTY_PATH fails with ENOENT,
//                              as for a user without CAP_DAC_READ_SEARCH on
//                              a kernel before 6.10
//     --no-noreplace-rename    renameat2 with RENAME_NOREPLACE fails with
//                              EINVAL, as on a file system without it
//     --fault-in-held=N        a fault (SIGSEGV) at the end of the program's
//                              Nth held section (held_fault.cpp)
//
// Exits with status 125 and a line on standard error when it cannot set up.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

[[noreturn]] void setupFailed(const char* what) {
    std::fprintf(stderr, "hexflat_fault_launcher: %s: %s\n", what, std::strerror(errno));
    std::_Exit(125);
}

bool option(const char* argument, const char* name, const char*& value) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0) return false;
    value = argument + length;
    return true;
}

// Puts fd in the place of target and closes the original.
void moveDescriptor(int fd, int target) {
    if (fd == target) return;
    if (::dup2(fd, target) < 0) setupFailed("dup2");
    ::close(fd);
}

void lateStandardInput(const char* text) {
    int fds[2];
    if (::pipe(fds) != 0) setupFailed("pipe");
    const pid_t writer = ::fork();
    if (writer < 0) setupFailed("fork");
    if (writer == 0) {
        ::close(fds[0]);
        ::usleep(300 * 1000); // long after the program has begun to wait for its key
        const ssize_t ignored = ::write(fds[1], text, std::strlen(text));
        (void)ignored;
        std::_Exit(0);
    }
    ::close(fds[1]);
    moveDescriptor(fds[0], STDIN_FILENO);
    if (::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK) != 0) setupFailed("fcntl");
}

void installFilter(struct sock_filter* filter, unsigned short length) {
    struct sock_fprog program {};
    program.len = length;
    program.filter = filter;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        setupFailed("seccomp");
    }
}

// A seccomp filter that answers every fallocate call with EOPNOTSUPP. The
// program runs on this very processor, so the call numbers are this
// processor's own.
void refuseFallocate() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    installFilter(filter, sizeof filter / sizeof filter[0]);
}

// The low 32 bits of a call's argument, where this processor keeps them.
constexpr unsigned argumentLowWord(int index) {
    return offsetof(struct seccomp_data, args) + 8U * static_cast<unsigned>(index) +
           (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4U : 0U);
}

// A seccomp filter that fails the call with the error wherever its argument
// has all the bits of flag.
void refuseFlagged(long call, int argument, unsigned flag, int error) {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argumentLowWord(argument)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, flag),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, flag, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    installFilter(filter, sizeof filter / sizeof filter[0]);
}

void writePidFile(const char* path) {
    // Written aside and renamed, so a reader never sees half a number.
    const std::string aside = std::string(path) + ".part";
    FILE* file = std::fopen(aside.c_str(), "w");
    if (file == nullptr) setupFailed("pid file");
    std::fprintf(file, "%ld\n", static_cast<long>(::getpid()));
    if (std::fclose(file) != 0 || std::rename(aside.c_str(), path) != 0) setupFailed("pid file");
}

// Adds to the options of a program built with AddressSanitizer.
void addSanitizerOptions(const char* more) {
    std::string options = more;
    if (const char* given = std::getenv("ASAN_OPTIONS")) options = std::string(given) + ":" + options;
    if (::setenv("ASAN_OPTIONS", options.c_str(), 1) != 0) setupFailed("setenv");
}

// A library of the tests comes before every other one; a program built with
// AddressSanitizer, whose runtime wants to come first, is told to let it.
void preload(const char* library) {
    std::string libraries = library;
    if (const char* given = std::getenv("LD_PRELOAD")) libraries = libraries + ":" + given;
    if (::setenv("LD_PRELOAD", libraries.c_str(), 1) != 0) setupFailed("setenv");
    addSanitizerOptions("verify_asan_link_order=0");
}

// The named environment variable set to value, for a preloaded library.
void tell(const char* name, const char* value) {
    if (::setenv(name, value, 1) != 0) setupFailed("setenv");
}

} // namespace

int main(int argc, char** argv) {
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const char* value = nullptr;
        if (option(argv[i], "--file-size-limit=", value)) {
            const rlim_t bytes = std::strtoull(value, nullptr, 10);
            const struct rlimit limit { bytes, bytes };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) setupFailed("setrlimit");
            std::signal(SIGXFSZ, SIG_DFL);
        } else if (std::strcmp(argv[i], "--no-fallocate") == 0) {
            refuseFallocate();
        } else if (std::strcmp(argv[i], "--no-tmpfile") == 0) {
            // O_TMPFILE holds O_DIRECTORY, which a plain folder's opening has too.
            refuseFlagged(SYS_openat, 2, O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP);
        } else if (std::strcmp(argv[i], "--no-empty-path-link") == 0) {
            refuseFlagged(SYS_linkat, 4, AT_EMPTY_PATH, ENOENT);
        } else if (std::strcmp(argv[i], "--no-noreplace-rename") == 0) {
            refuseFlagged(SYS_renameat2, 4, RENAME_NOREPLACE, EINVAL);
        } else if (option(argv[i], "--user=", value)) {
            const auto id = static_cast<uid_t>(std::strtoul(value, nullptr, 10));
            if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) setupFailed("setuid");
        } else if (option(argv[i], "--close=", value)) {
            ::close(std::atoi(value));
        } else if (option(argv[i], "--stdout=", value)) {
            const int fd = ::open(value, O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (fd < 0) setupFailed(value);
            moveDescriptor(fd, STDOUT_FILENO);
        } else if (std::strcmp(argv[i], "--broken-stdout") == 0) {
            int fds[2];
            if (::pipe(fds) != 0) setupFailed("pipe");
            ::close(fds[0]);
            moveDescriptor(fds[1], STDOUT_FILENO);
            std::signal(SIGPIPE, SIG_DFL);
        } else if (option(argv[i], "--late-stdin=", value)) {
            lateStandardInput(value);
        } else if (option(argv[i], "--ignore=", value)) {
            std::signal(std::atoi(value), SIG_IGN);
        } else if (option(argv[i], "--pid-file=", value)) {
            writePidFile(value);
        } else if (option(argv[i], "--memory-limit=", value)) {
            const rlim_t bytes = std::strtoull(value, nullptr, 10);
            const struct rlimit limit { bytes, bytes };
            if (::setrlimit(RLIMIT_AS, &limit) != 0) setupFailed("setrlimit");
        } else if (option(argv[i], "--slow-writes=", value)) {
            preload(HEXFLAT_SLOW_WRITES);
            tell("HEXFLAT_SLOW_WRITES_MARK", value);
        } else if (option(argv[i], "--full-after=", value)) {
            tell("HEXFLAT_FULL_AFTER", value);
        } else if (option(argv[i], "--fault-in-held=", value)) {
            preload(HEXFLAT_HELD_FAULT);
            tell("HEXFLAT_FAULT_IN_HELD", value);
        } else {
            errno = EINVAL;
            setupFailed(argv[i]);
        }
    }
    // The fault signals sent from outside are the program's to handle, also
    // in a build with AddressSanitizer, which would report them itself.
    addSanitizerOptions("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0");
    // SIGQUIT and SIGXCPU would leave a core file in the test's folder.
    const struct rlimit noCore { 0, 0 };
    if (::setrlimit(RLIMIT_CORE, &noCore) != 0) setupFailed("setrlimit");
    if (i + 1 >= argc) {
        errno = EINVAL;
        setupFailed("no program after --");
    }
    ::execv(argv[i + 1], argv + i + 1);
    setupFailed(argv[i + 1]);
}
