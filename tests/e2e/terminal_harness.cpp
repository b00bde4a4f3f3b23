/*
 * Runs a program on a pseudo-terminal through two child processes: a session leader that owns the
 * terminal, and under it the program as the foreground job. The constructor holds the program back
 * on a pipe until the terminal's first settings are stored and the typed-ahead bytes are written.
 * From then on the waiting methods share one pattern: test a condition, then call pump, which
 * moves arriving bytes into buffers, until a deadline passes. waitForEnd reaps the leader, whose
 * status stands for the program's, and drains what is left; the destructor kills a run that was
 * not reaped.
 */
#include "terminal_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must follow the failing call directly, before another call can change it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// A write may take part of the bytes, so the loop drops what was taken and goes on. Once the
// constructor has made the master non-blocking, a full input queue shows as EAGAIN, which is
// retried after a millisecond without a time limit.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t put = write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            fail("write to terminal");
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

// The session leader's part: waits for the program and ends as it ended.
[[noreturn]] void standForTheShell(pid_t program) {
    int status = 0;
    while (waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) {
            _exit(126);
        }
    }
    if (WIFEXITED(status)) {
        _exit(WEXITSTATUS(status));
    }
    // The leader dies of the same signal as the program, so that the test's waitpid sees that
    // signal. The core limit keeps this second death from leaving a core file. An ignored or
    // blocked signal would not end the leader, hence the default action and the empty mask; 126
    // remains for a signal that does not kill.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(WTERMSIG(status), SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    raise(WTERMSIG(status));
    _exit(126);
}

} // namespace

TerminalRun::TerminalRun(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                         std::string_view typedAhead, const std::vector<int>& ignoredSignals, TerminalMode mode,
                         StandardStreams streams, const RunLocale& locale)
    : TerminalRun(folder, TerminalCommand{hexflatCommand(arguments)}, typedAhead, ignoredSignals, mode, streams,
                  locale) {}

// Works in a fixed order: pipes, terminal and leader, program, stored settings, typed-ahead bytes,
// release. The argument, environment and path texts are built before the fork, so that the child
// merely uses finished pointers.
TerminalRun::TerminalRun(const std::filesystem::path& folder, const TerminalCommand& command,
                         std::string_view typedAhead, const std::vector<int>& ignoredSignals, TerminalMode mode,
                         StandardStreams streams, const RunLocale& locale)
    : outputPiped_(streams == StandardStreams::OutputToPipe) {
    occupyStandardDescriptors();
    const ChildArguments argv(command.words);
    const ChildEnvironment envp(locale);
    const std::string folderText = folder.string();
    const std::string consoleFile = (folder / "console.txt").string();

    // The release pipe holds the program back, and the pid pipe carries the program's id from the
    // leader to the test. All are close-on-exec, so the program keeps just the ends that dup2
    // places on its standard descriptors.
    int release[2];
    int errPipe[2];
    int pidPipe[2];
    int outPipe[2] = {-1, -1};
    if (pipe2(release, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(pidPipe, O_CLOEXEC) != 0 ||
        (outputPiped_ && pipe2(outPipe, O_CLOEXEC) != 0)) {
        fail("pipe2");
    }
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    // The child becomes the leader of a new session, with the terminal as its controlling terminal
    // and as its standard input, output and error. The fixed size of 24 by 80 does not depend on
    // where the tests run.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        fail("forkpty");
    }
    if (pid_ == 0) {
        // With its own copy of the write end closed, the program reads an end of file and exits if
        // the test goes away before releasing it, instead of waiting for good.
        close(release[1]);
        close(pidPipe[0]);
        if (dup2(errPipe[1], 2) < 0) {
            _exit(126);
        }
        // The leader stays behind as the parent, because a stopped program needs a parent in its
        // session but outside its process group: POSIX discards the default stop of SIGTSTP,
        // SIGTTIN and SIGTTOU in an orphaned group.
        const pid_t program = fork();
        if (program < 0) {
            _exit(126);
        }
        if (program > 0) {
            if (write(pidPipe[1], &program, sizeof program) != sizeof program) {
                _exit(126);
            }
            close(pidPipe[1]);
            close(release[0]);
            if (outPipe[1] >= 0) {
                close(outPipe[1]); // the pipe ends when the program ends
            }
            standForTheShell(program);
        }
        // The program: its own process group, the terminal's foreground job.
        close(pidPipe[1]);
        // After setpgid the program is in a background group, where tcsetpgrp would raise SIGTTOU
        // and stop it. With the signal blocked the call goes through.
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, nullptr);
        if (setpgid(0, 0) != 0 || tcsetpgrp(STDIN_FILENO, getpgrp()) != 0) {
            _exit(126);
        }
        // Wait until the parent has noted the settings and typed ahead.
        char go = 0;
        if (read(release[0], &go, 1) != 1) {
            _exit(126);
        }
        // Redirected only now: the terminal has made this its foreground job.
        int redirected = -1;
        int onto = -1;
        switch (streams) {
        case StandardStreams::Terminal:
            break;
        case StandardStreams::OutputToPipe:
            redirected = outPipe[1];
            onto = STDOUT_FILENO;
            break;
        case StandardStreams::OutputToFile:
            redirected = open(consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            onto = STDOUT_FILENO;
            break;
        case StandardStreams::InputFromDevNull:
            redirected = open("/dev/null", O_RDONLY | O_CLOEXEC);
            onto = STDIN_FILENO;
            break;
        }
        // For Terminal, onto stays -1 and nothing is replaced. The copy that dup2 makes is not
        // close-on-exec, so it survives execve while the original descriptor closes.
        if (onto >= 0 && (redirected < 0 || dup2(redirected, onto) < 0)) {
            _exit(126);
        }
        defaultSignalsInChild();
        // An ignored signal stays ignored across execve. This comes after defaultSignalsInChild so
        // that the reset cannot undo it.
        for (int ignored : ignoredSignals) {
            signal(ignored, SIG_IGN);
        }
        if (chdir(folderText.c_str()) != 0) {
            _exit(126);
        }

        execve(argv.get()[0], argv.get(), envp.get());
        // 127 means that the program could not be executed, 126 that the setup before it failed;
        // the leader passes either on as its own exit status.
        _exit(127);
    }
    // The test must give up its copies of the write ends, or reading the pipes would never reach
    // their end. For the pid pipe this also means that a leader failing early gives a short read
    // and an exception, not a hang.
    close(release[0]);
    close(errPipe[1]);
    close(pidPipe[1]);
    errRead_ = errPipe[0];
    if (outputPiped_) {
        close(outPipe[1]);
        outRead_ = outPipe[0];
        fcntl(outRead_, F_SETFL, fcntl(outRead_, F_GETFL) | O_NONBLOCK);
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    const ssize_t gotPid = read(pidPipe[0], &programPid_, sizeof programPid_);
    close(pidPipe[0]);
    if (gotPid != sizeof programPid_) {
        fail("program id");
    }

    const char* slaveName = ptsname(master_);
    if (slaveName == nullptr) {
        fail("ptsname");
    }
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process
    // itself.
    slave_ = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        fail("open terminal");
    }
    if (tcgetattr(slave_, &before_) != 0) {
        fail("tcgetattr");
    }
    if (mode == TerminalMode::Raw) {
        termios raw = before_;
        cfmakeraw(&raw);
        if (tcsetattr(slave_, TCSANOW, &raw) != 0) {
            fail("tcsetattr");
        }
    }
    writeAll(master_, typedAhead);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(errRead_, F_SETFL, fcntl(errRead_, F_GETFL) | O_NONBLOCK);
    // This byte lets the program go on to execve, so whatever it must find on the terminal has to
    // be in place by now.
    if (write(release[1], "g", 1) != 1) {
        fail("start child");
    }
    close(release[1]);
}

TerminalRun::~TerminalRun() {
    // After reaping, the ids may belong to other processes, so nothing is killed then. The waitpid
    // keeps the killed leader from remaining as a zombie.
    if (pid_ > 0 && !reaped_) {
        kill(programPid_, SIGKILL);
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    for (int fd : {master_, slave_, errRead_, outRead_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

termios TerminalRun::currentSettings() const {
    termios now{};
    if (tcgetattr(slave_, &now) != 0) {
        fail("tcgetattr");
    }
    return now;
}

// Makes one round: waits up to the given time for data, then takes at most one buffer of 4096
// bytes from each ready descriptor. Longer output needs further calls, which the loops of the
// callers make. A timeout or an interrupted poll changes nothing.
void TerminalRun::pump(std::chrono::milliseconds wait) {
    // A negative descriptor, a pipe already at its end or never made, is not polled.
    pollfd fds[3] = {{master_, POLLIN, 0}, {errRead_, POLLIN, 0}, {outRead_, POLLIN, 0}};
    int ready = poll(fds, 3, static_cast<int>(wait.count()));
    if (ready <= 0) {
        return;
    }
    char buffer[4096];
    if (fds[0].revents != 0) {
        ssize_t got = read(master_, buffer, sizeof buffer);
        if (got > 0) {
            shown_.append(buffer, static_cast<std::size_t>(got));
        }
    }
    // At the end of a pipe the descriptor is closed and set to -1 through the reference, so that
    // later polls skip it and the destructor does not close it twice. A read error leaves it open
    // for the next round.
    const auto takePipe = [&buffer](int& fd, Bytes& into) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            close(fd);
            fd = -1;
        }
    };
    if (fds[1].revents != 0) {
        takePipe(errRead_, err_);
    }
    if (fds[2].revents != 0) {
        takePipe(outRead_, piped_);
    }
}

bool TerminalRun::hasEnded() const {
    if (reaped_) {
        return true;
    }
    // Zeroed because waitid also returns 0 when WNOHANG finds no ended child; si_pid then stays 0
    // and does not match.
    siginfo_t info{};
    // Looks without reaping, so that waitForEnd still collects the status.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

// Searches the whole received text each round, so a match split over two reads is found. A process
// seen to end after 40 ms without the text gives false after about 340 ms, not after the full
// limit.
bool TerminalRun::waitForOutput(std::string_view bytes, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    auto endedAt = Clock::time_point::max();
    while (standardOutput().find(bytes) == Bytes::npos) {
        // Once the process has ended only what it wrote before can still come.
        if (endedAt == Clock::time_point::max() && hasEnded()) {
            endedAt = Clock::now();
        }
        if (Clock::now() >= deadline ||
            (endedAt != Clock::time_point::max() && Clock::now() - endedAt > std::chrono::milliseconds(300))) {
            return false;
        }
        pump(std::chrono::milliseconds(5));
    }
    return true;
}

bool TerminalRun::waitForSingleKeyMode(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        termios now = currentSettings();
        if ((now.c_lflag & ICANON) == 0) {
            return true;
        }
        if (Clock::now() >= deadline || hasEnded()) {
            return false;
        }
        // Pumping while waiting keeps the program from blocking on a full terminal or pipe before
        // it reaches the mode change.
        pump(std::chrono::milliseconds(2));
    }
}

void TerminalRun::type(std::string_view keys) { writeAll(master_, keys); }

Bytes TerminalRun::unreadInput() {
    // In line mode the terminal counts only whole lines as readable: read
    // here in single-byte mode, then give the terminal its settings back.
    const termios settings = currentSettings();
    termios anyByte = settings;
    anyByte.c_lflag &= static_cast<tcflag_t>(~ICANON);
    // With VMIN and VTIME both 0, a read returns at once even when the queue is empty, so the loop
    // below cannot hang. It ends once 50 ms pass without input.
    anyByte.c_cc[VMIN] = 0;
    anyByte.c_cc[VTIME] = 0;
    if (tcsetattr(slave_, TCSANOW, &anyByte) != 0) {
        fail("tcsetattr");
    }
    Bytes unread;
    pollfd wanted{slave_, POLLIN, 0};
    char buffer[256];
    while (poll(&wanted, 1, 50) > 0) {
        const ssize_t got = read(slave_, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        unread.append(buffer, static_cast<std::size_t>(got));
    }
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
        fail("tcsetattr");
    }
    return unread;
}

void TerminalRun::sendSignal(int signalNumber) {
    // A reaped run gets no signal, since its id may have been given to another process.
    if (programPid_ > 0 && !reaped_) {
        kill(programPid_, signalNumber);
    }
}

bool TerminalRun::waitForStopped(bool stopped, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    const std::string statPath = "/proc/" + std::to_string(programPid_) + "/stat";
    for (;;) {
        // The state is the field after the command name, which ends with the last ')'.
        std::ifstream file(statPath);
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t nameEnd = stat.rfind(')');
        // In "812 (hexflat) T 1" the last ')' is at index 12 and the state at 14. With stopped
        // false, a letter other than T is accepted, such as S for a program asleep in a read. An
        // unreadable file gives an empty text, which matches neither way.
        if (nameEnd != std::string::npos && nameEnd + 2 < stat.size() && (stat[nameEnd + 2] == 'T') == stopped) {
            return true;
        }
        if (Clock::now() >= deadline || hasEnded()) {
            return false;
        }
        pump(std::chrono::milliseconds(2));
    }
}

// Pumps between the checks, as a program blocked on a full pipe would never end. The status can be
// collected from the system once, so call this once per run.
ProcessResult TerminalRun::waitForEnd(std::chrono::milliseconds limit) {
    ProcessResult result;
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (!reaped_) {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if (Clock::now() >= deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            reaped_ = true;
            result.timedOut = true;
            break;
        }
        pump(std::chrono::milliseconds(5));
    }
    // What the program wrote last reaches the terminal's other side a moment
    // later: collect until the terminal has been quiet for a while.
    const auto drainLimit = Clock::now() + std::chrono::milliseconds(2000);
    // The buffers only grow, so a changed sum means new bytes. Each arrival restarts the 60 ms of
    // quiet, and the 2000 ms limit bounds the drain even if output keeps coming.
    const auto received = [this] { return shown_.size() + piped_.size() + err_.size(); };
    std::size_t seen = received();
    auto quietSince = Clock::now();
    while (Clock::now() < drainLimit && Clock::now() - quietSince < std::chrono::milliseconds(60)) {
        pump(std::chrono::milliseconds(10));
        if (received() != seen) {
            seen = received();
            quietSince = Clock::now();
        }
    }
    // After a timeout the status would describe the kill made here, not the program's own end, so
    // exited and termSignal keep their initial values.
    if (!result.timedOut) {
        if (WIFEXITED(status)) {
            result.exited = true;
            result.exitStatus = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.termSignal = WTERMSIG(status);
        }
    }
    result.out = standardOutput();
    result.err = err_;
    return result;
}

// Compares the four flag words, both speeds and each control character, so a change to VMIN or
// VTIME counts too. The line discipline field c_line is not compared.
bool sameSettings(const termios& a, const termios& b) {
    if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag ||
        cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) {
        return false;
    }
    for (int i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            return false;
        }
    }
    return true;
}

// The flags are printed in octal, the base in which termios constants are usually listed. Even
// with 32-bit flags and control characters of 255 the text has 94 characters, which fits the
// buffer.
std::string describeSettings(const termios& settings) {
    char text[160];
    std::snprintf(text, sizeof text, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o VMIN=%u VTIME=%u",
                  static_cast<unsigned>(settings.c_iflag), static_cast<unsigned>(settings.c_oflag),
                  static_cast<unsigned>(settings.c_cflag), static_cast<unsigned>(settings.c_lflag),
                  static_cast<unsigned>(settings.c_cc[VMIN]), static_cast<unsigned>(settings.c_cc[VTIME]));
    return text;
}

// A carriage return already present is not taken into account: "A\r\n" becomes "A\r\r\n", as a
// terminal with ONLCR set would send it.
Bytes onTerminal(const Bytes& text) {
    Bytes shown;
    for (char c : text) {
        if (c == '\n') {
            shown += '\r';
        }
        shown += c;
    }
    return shown;
}

} // namespace e2e
