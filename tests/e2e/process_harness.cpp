/*
 * Starts a program with fork and execve, feeds its standard input while collecting both output
 * streams, and reaps it before a deadline. TempFolder::run has hexflatCommand join launcher,
 * binary and arguments, then hands the result to runProcess with the folder as working directory.
 * Everything that allocates memory is prepared before the fork, since the child may only make
 * async-signal-safe calls. The environment choices and the SIGPIPE setting are made once per test
 * process and shared by later runs. The remaining functions build, convert and print byte strings
 * for comparisons.
 */
#include "process_harness.hpp"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <thread>

#ifndef HEXFLAT_BUILT_PROGRAM
#error "HEXFLAT_BUILT_PROGRAM must name the hexflat executable of this build"
#endif
#ifndef HEXFLAT_EXAMPLES
#error "HEXFLAT_EXAMPLES must name the examples folder"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads errno as it stands on entry, so call it directly after the failing call, before anything
// that could change the value.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The program under test and the command it is started through, as hexflatBinary and
// hexflatLauncher read them: "/…/build-aarch64/hexflat" and "qemu-aarch64;-L;/usr/aarch64-linux-gnu".
constexpr const char* PROGRAM_VARIABLE = "HEXFLAT_TEST_PROGRAM";
constexpr const char* LAUNCHER_VARIABLE = "HEXFLAT_TEST_LAUNCHER";

// An unset variable and an empty one both come back as an empty string, so callers treat them
// alike.
std::string environmentText(const char* name) {
    const char* text = std::getenv(name);
    return text == nullptr ? std::string() : std::string(text);
}

// The full name of a command: a name with a slash as it is, any other the first executable file of
// that name in a folder of the PATH.
std::string pathOfCommand(const std::string& name) {
    // An empty PATH entry stands for the current folder, hence the "." below. With "/a::/b" the
    // starts are 0, 3 and 4, giving "/a", "." and "/b"; the next start, 7, exceeds the size 6 and
    // ends the loop. The <= lets a trailing empty entry, or a wholly empty PATH, be tried too.
    if (name.find('/') != std::string::npos) return name;
    const std::string folders = environmentText("PATH");
    for (std::size_t start = 0; start <= folders.size();) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const fs::path candidate = fs::path(end > start ? folders.substr(start, end - start) : ".") / name;
        // X_OK also succeeds on a folder that may be searched, so folders are ruled out
        // separately.
        if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate.string();
        start = end + 1;
    }
    throw std::runtime_error(std::string(LAUNCHER_VARIABLE) + ": no program " + name + " on the PATH");
}

} // namespace

// A test runner started without standard descriptors would hand out 0, 1 or 2
// for our pipes and confuse the redirections in the child: occupy them.
void defaultSignalsInChild() {
    // An ignored signal stays ignored across exec, while a handler does not. The reset matters
    // most for SIGPIPE, which runProcess ignores in the parent and the child inherits through
    // fork.
    for (int s : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1, SIGUSR2, SIGALRM}) {
        signal(s, SIG_DFL);
    }
    // The signal mask also survives exec, so a signal blocked in the test process would otherwise
    // stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Checks the descriptors in ascending order because open returns the lowest free number: with 0
// and 1 closed, the first open yields 0 and the second 1. The static initializer makes this happen
// once per process, however many runs follow.
void occupyStandardDescriptors() {
    static const bool done = [] {
        for (int fd = 0; fd <= 2; ++fd) {
            if (fcntl(fd, F_GETFD) == -1) {
                int opened = open("/dev/null", O_RDWR);
                // A number other than the one being filled is of no use here and is closed again;
                // the matching one stays open for the life of the process.
                if (opened != fd && opened >= 0) {
                    close(opened);
                }
            }
        }
        return true;
    }();
    (void)done;
}

namespace {

// Sole owner of a file descriptor, with -1 meaning none. It closes on destruction, so an exception
// thrown midway through runProcess leaks no pipe end in the parent.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // The source must give up its number; otherwise both objects would close it, and the second
    // close could hit an unrelated descriptor that had since received the same number.
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            close(fd_);
        }
        // Forgetting the number makes a repeated reset harmless and lets get() < 0 serve as the
        // test for "closed".
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct PipeEnds {
    Descriptor read;
    Descriptor write;
};

PipeEnds makePipe() {
    int fds[2];
    // Close-on-exec keeps the parent's pipe ends out of the started program. A child holding the
    // write end of its own input pipe would never see end of file. The copies made by dup2 in
    // startChild do not carry the flag, so 0, 1 and 2 survive exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    return {Descriptor(fds[0]), Descriptor(fds[1])};
}

// Adds the flag to those already set. It belongs to this end of the pipe alone, so the child's
// read end keeps blocking as a program expects.
void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Child side after fork: only async-signal-safe calls from here to exec.
[[noreturn]] void startChild(const char* program, char* const argv[], char* const envp[], const char* folder, int inFd,
                             bool closeIn, int outFd, int errFd) {
    // Failures before exec end in status 126 and a failed exec in 127, which the parent sees as
    // ordinary exit statuses. _exit is used so that the copied stdio buffers are not flushed and
    // the parent's exit handlers do not run in the child.
    defaultSignalsInChild();
    if (closeIn) {
        close(0);
    } else if (dup2(inFd, 0) < 0) {
        _exit(126);
    }
    // The sources are above 2 thanks to occupyStandardDescriptors. Were one equal to its target,
    // dup2 would do nothing and leave close-on-exec set, so exec would close the stream.
    if (dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) {
        _exit(126);
    }
    // From here relative names resolve in the run's folder, including a relative program path, as
    // execve searches no PATH. An input file was already opened by the parent, against the
    // parent's own folder.
    if (chdir(folder) != 0) {
        _exit(126);
    }
    execve(program, argv, envp);
    _exit(127);
}

// Polls every 2 ms instead of blocking, as waitpid takes no time limit. The child is asked for
// before the clock is checked, so one that has already ended is reaped normally even when the
// deadline has passed.
int waitWithDeadline(pid_t pid, Clock::time_point deadline, bool& timedOut) {
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 && errno != EINTR) {
            fail("waitpid");
        }
        if (Clock::now() >= deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this blocking wait collects the child and
            // leaves no zombie.
            waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

fs::path hexflatBinary() {
    // The variable is read on the first successful call and the answer kept, so later changes to
    // the environment have no effect. If the initializer throws, the static stays unset and the
    // next call tries again.
    static const fs::path program = [] {
        const std::string chosen = environmentText(PROGRAM_VARIABLE);
        if (chosen.empty()) return fs::path(HEXFLAT_BUILT_PROGRAM);
        // Every run starts in a temporary folder of its own, where a relative name means nothing.
        if (!fs::path(chosen).is_absolute()) {
            throw std::runtime_error(std::string(PROGRAM_VARIABLE) + " must be a full path: " + chosen);
        }
        return fs::path(chosen);
    }();
    return program;
}

bool testsWindowsProgram() {
    std::string extension = hexflatBinary().extension().string();
    // tolower is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast. Lowering the case makes ".EXE" count as well.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".exe";
}

// Each line feed gains a carriage return without a look at the byte before it: "a\nb" grows from 3
// to 4 bytes, while "\r\n" would become "\r\r\n". Pass text with bare line feeds.
Bytes lineEnds(std::string_view text) {
    Bytes bytes;
    for (const char c : text) {
        if (c == '\n' && testsWindowsProgram()) bytes += '\r';
        bytes += c;
    }
    return bytes;
}
fs::path examplesFolder() { return fs::path(HEXFLAT_EXAMPLES); }

const RunLocale& defaultLocale() {
    static const RunLocale windowsLocale{"C.UTF-8", std::nullopt, std::nullopt};
    static const RunLocale noLocale{};
    return testsWindowsProgram() ? windowsLocale : noLocale;
}

// Splits once and keeps the words. Unlike the PATH search, empty pieces are dropped, so "a;;b"
// gives two words and an empty variable gives none.
const std::vector<std::string>& hexflatLauncher() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> split;
        const std::string text = environmentText(LAUNCHER_VARIABLE);
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) split.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // The children start the launcher with execv, which looks nothing up on the PATH.
        if (!split.empty()) split.front() = pathOfCommand(split.front());
        return split;
    }();
    return words;
}

std::vector<std::string> hexflatCommand(const std::vector<std::string>& arguments) {
    // A copy, since the launcher's list is shared by all runs. With the launcher "/bin/a;-L" and
    // the argument "x" the command is /bin/a, -L, the binary, x.
    std::vector<std::string> command = hexflatLauncher();
    command.push_back(hexflatBinary().string());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

StandardInput StandardInput::devNull() { return StandardInput(Kind::DevNull); }

StandardInput StandardInput::closed() { return StandardInput(Kind::Closed); }

StandardInput StandardInput::pipe(Bytes contents) {
    StandardInput input(Kind::Pipe);
    input.contents_ = std::move(contents);
    return input;
}

StandardInput StandardInput::file(fs::path path, off_t startOffset) {
    StandardInput input(Kind::File);
    input.path_ = std::move(path);
    input.offset_ = startOffset;
    return input;
}

// Keeps one deadline for the whole run: the poll loop and the final wait draw on the same limit. A
// run that exceeds it returns with timedOut set instead of throwing; exceptions are for failed
// system calls in the parent.
ProcessResult runProcess(const fs::path& program, const std::vector<std::string>& arguments, const StandardInput& input,
                         const fs::path& workingDirectory, std::chrono::milliseconds limit, const RunLocale& locale) {
    occupyStandardDescriptors();
    // A child that ends before reading all of a piped input must not take the
    // test process down with SIGPIPE; the child gets the default back.
    static const bool pipeSignalIgnored = [] {
        signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)pipeSignalIgnored;

    // These objects and strings own the memory that the raw pointers given to startChild refer to,
    // so they must outlive the fork.
    const ChildArguments argv(program.string(), arguments);
    const ChildEnvironment envp(locale);
    const std::string programText = program.string();
    const std::string folderText = workingDirectory.string();

    Descriptor childIn;
    Descriptor feed; // parent's end of a stdin pipe
    switch (input.kind()) {
    case StandardInput::Kind::DevNull:
        childIn = Descriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (childIn.get() < 0) {
            fail("open /dev/null");
        }
        break;
    case StandardInput::Kind::Closed:
        // childIn stays at -1; startChild closes descriptor 0 on its closeIn flag and does not
        // look at the number.
        break;
    case StandardInput::Kind::Pipe: {
        PipeEnds ends = makePipe();
        childIn = std::move(ends.read);
        feed = std::move(ends.write);
        break;
    }
    case StandardInput::Kind::File:
        childIn = Descriptor(open(input.filePath().c_str(), O_RDONLY | O_CLOEXEC));
        if (childIn.get() < 0) {
            fail("open " + input.filePath().string());
        }
        // The child's descriptor 0 made by dup2 shares this file position, so the program begins
        // reading at the chosen offset.
        if (lseek(childIn.get(), input.fileOffset(), SEEK_SET) != input.fileOffset()) {
            fail("lseek");
        }
        break;
    }
    PipeEnds outPipe = makePipe();
    PipeEnds errPipe = makePipe();

    const Clock::time_point deadline = Clock::now() + limit;
    pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        startChild(programText.c_str(), argv.get(), envp.get(), folderText.c_str(), childIn.get(),
                   input.kind() == StandardInput::Kind::Closed, outPipe.write.get(), errPipe.write.get());
    }
    // The parent must drop its copies of the child's ends. While it held a write end, reading that
    // output would never reach end of file and each run would last until its deadline.
    childIn.reset();
    outPipe.write.reset();
    errPipe.write.reset();

    ProcessResult result;
    const Bytes& toFeed = input.pipeContents();
    std::size_t fed = 0;
    if (feed.get() >= 0) {
        // A blocking write larger than the room in the pipe would stall the parent while the child
        // might itself be stalled on a full output pipe, and neither would move on.
        setNonBlocking(feed.get());
        if (toFeed.empty()) {
            // With nothing to send, closing at once gives the child its end of file.
            feed.reset();
        }
    }
    bool outOpen = true;
    bool errOpen = true;
    // Ends when both outputs reach end of file, not when the child exits. A descendant that keeps
    // an output open therefore holds the loop until the deadline.
    while ((outOpen || errOpen) && !result.timedOut) {
        pollfd fds[3];
        nfds_t count = 0;
        // Only open descriptors enter the array, so positions shift: with standard output
        // finished, standard error sits at index 0. An index of -1 means the stream is not polled
        // in this round.
        int outIndex = -1, errIndex = -1, feedIndex = -1;
        if (outOpen) {
            outIndex = static_cast<int>(count);
            fds[count++] = {outPipe.read.get(), POLLIN, 0};
        }
        if (errOpen) {
            errIndex = static_cast<int>(count);
            fds[count++] = {errPipe.read.get(), POLLIN, 0};
        }
        if (feed.get() >= 0) {
            feedIndex = static_cast<int>(count);
            fds[count++] = {feed.get(), POLLOUT, 0};
        }
        // The cast cuts off fractions, so less than one millisecond left counts as expired. When
        // poll itself runs out it returns 0 with no events set, and the next round arrives here.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            break;
        }
        int ready = poll(fds, count, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("poll");
        }
        // Reads once per round, at most 65536 bytes; whatever remains makes the next poll report
        // the descriptor again. An interrupted read leaves the stream open, while end of file or
        // another error finishes it.
        auto drain = [](int fd, Bytes& into, bool& open) {
            char buffer[65536];
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) {
                into.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                open = false;
            }
        };
        // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read
        // is what turns that into end of file. Ignoring it would make the loop spin.
        if (outIndex >= 0 && fds[outIndex].revents != 0) {
            drain(outPipe.read.get(), result.out, outOpen);
        }
        if (errIndex >= 0 && fds[errIndex].revents != 0) {
            drain(errPipe.read.get(), result.err, errOpen);
        }
        if (feedIndex >= 0 && fds[feedIndex].revents != 0) {
            ssize_t put = write(feed.get(), toFeed.data() + fed, toFeed.size() - fed);
            if (put > 0) {
                fed += static_cast<std::size_t>(put);
            }
            // Closing after the last byte is what delivers end of file. A child that stopped
            // reading causes EPIPE, which only ends the feeding; its output is still collected.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || fed == toFeed.size()) {
                feed.reset();
            }
        }
    }
    // The child may have closed both outputs while still reading input, so it must get its end of
    // file before the wait.
    feed.reset();
    bool killed = false;
    // After a timeout the deadline is now, so a child still running is killed at once. Otherwise a
    // child that closed its outputs but runs on has the rest of the limit.
    int status = waitWithDeadline(pid, result.timedOut ? Clock::now() : deadline, killed);
    result.timedOut = result.timedOut || killed;
    // A timed-out run keeps exitStatus at -1 and termSignal at 0, so the harness's own SIGKILL is
    // not mistaken for a crash.
    if (!result.timedOut) {
        if (WIFEXITED(status)) {
            result.exited = true;
            result.exitStatus = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.termSignal = WTERMSIG(status);
        }
    }
    return result;
}

std::string describeEnd(const ProcessResult& result) {
    // Tested first because a timed-out run has neither of the other two results filled in.
    if (result.timedOut) {
        return "killed after the time limit";
    }
    if (result.exited) {
        return "exit status " + std::to_string(result.exitStatus);
    }
    return "ended by signal " + std::to_string(result.termSignal) + " (" + strsignal(result.termSignal) + ")";
}

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "hexflat-e2e-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the string itself holds the final name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        fail("mkdtemp");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // Errors go into this object because a destructor must not throw; removal is best effort.
    std::error_code ignored;
    // Give back permissions a test may have taken away, so everything goes.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator enters a folder on its increment, so the permissions are restored just in
        // time. Symbolic links are skipped because the change would follow them to a target that
        // may lie outside the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

// Joining an absolute name to a path yields that name alone, so only relative names stay inside
// the folder; the same holds for read and has.
void TempFolder::write(std::string_view name, std::string_view bytes) const { writeFileBytes(path_ / name, bytes); }

Bytes TempFolder::read(std::string_view name) const { return readFileBytes(path_ / name); }

bool TempFolder::has(std::string_view name) const {
    std::error_code ignored;
    // symlink_status looks at the link itself, not its target. A lookup that fails gives false.
    return fs::exists(fs::symlink_status(path_ / name, ignored));
}

ProcessResult TempFolder::run(const std::vector<std::string>& arguments, const StandardInput& input,
                              std::chrono::milliseconds limit, const RunLocale& locale) const {
    const std::vector<std::string> command = hexflatCommand(arguments);
    // The first word is what gets executed: the launcher if there is one, else the binary. The
    // rest become its arguments.
    return runProcess(command.front(), {command.begin() + 1, command.end()}, input, path_, limit, locale);
}

Bytes readFileBytes(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Stream buffer iterators pass on each byte, whitespace included, where formatted input would
    // skip it.
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

void writeFileBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps, since a stream that failed to open stays failed through the
    // write.
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

Bytes sjis(std::string_view utf8) {
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        fail("iconv_open CP932");
    }
    Bytes in(utf8);
    // CP932 needs at most two bytes for a character and UTF-8 at least one, so this cannot run
    // short. A three-byte kana gets 3 * 2 + 8 = 14 bytes, uses 2, leaves 12, and the resize below
    // cuts the result to 14 - 12 = 2.
    Bytes out(in.size() * 2 + 8, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    std::size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    // iconv_close may change errno, so the conversion's own error is kept for the message.
    const int savedErrno = errno;
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) {
        errno = savedErrno;
        fail("iconv to CP932 of \"" + std::string(utf8) + "\"");
    }
    out.resize(out.size() - outLeft);
    return out;
}

// Accepts either letter case but no separators or prefix; a space throws std::invalid_argument.
// Empty text gives no bytes.
Bytes hexBytes(std::string_view hexDigits) {
    auto digit = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("not a hexadecimal digit in \"" + std::string(hexDigits) + "\"");
    };
    if (hexDigits.size() % 2 != 0) {
        throw std::invalid_argument("odd number of digits in \"" + std::string(hexDigits) + "\"");
    }
    Bytes bytes;
    for (std::size_t i = 0; i < hexDigits.size(); i += 2) {
        // The first digit is the high half: "4F" gives 4 * 16 + 15 = 79.
        bytes.push_back(static_cast<char>(digit(hexDigits[i]) * 16 + digit(hexDigits[i + 1])));
    }
    return bytes;
}

Bytes ffImage(std::size_t size, std::initializer_list<Placement> placements) {
    Bytes image(size, '\xFF');
    for (const Placement& placement : placements) {
        // Stops at the end of the image as well as of the placement: with size 4, two bytes placed
        // at offset 3 store only the first, and an offset of 4 stores none.
        for (std::size_t i = 0; i < placement.bytes.size() && placement.offset + i < size; ++i) {
            image[placement.offset + i] = placement.bytes[i];
        }
    }
    return image;
}

// The limit counts input bytes, not characters of the result, which can be up to four times as
// many. With a limit of 400, a 1000-byte text shows its first 400 and then "... (1000 bytes)".
std::string escaped(std::string_view bytes, std::size_t limit) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // Unsigned, so that byte 0x82 prints as \x82; a negative char would be widened and print
        // as FFFFFF82.
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\a':
            text += "\\a";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '"':
            text += "\\\"";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                text += hex;
            }
        }
    }
    if (bytes.size() > limit) {
        text += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return "\"" + text + "\"";
}

ChildArguments::ChildArguments(const std::string& program, const std::vector<std::string>& arguments)
    : ChildArguments([&] {
          std::vector<std::string> command{program};
          command.insert(command.end(), arguments.begin(), arguments.end());
          return command;
      }()) {}

ChildArguments::ChildArguments(const std::vector<std::string>& command) : texts_(command) {
    // The pointers are taken once the list is complete, because adding a string could move the
    // others. They point into this object's own texts, which is why it cannot be copied.
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

ChildEnvironment::ChildEnvironment(const RunLocale& locale) {
    for (char* const* entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        // Locale entries are dropped before the run's own are added, so no name appears twice and
        // an unset value means the variable is truly absent.
        if (name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_")) continue;
        texts_.emplace_back(text);
    }
    const auto add = [this](const char* name, const std::optional<std::string>& value) {
        if (value) texts_.push_back(std::string(name) + "=" + *value);
    };
    add("LC_ALL", locale.lcAll);
    add("LC_CTYPE", locale.lcCtype);
    add("LANG", locale.lang);
    // Comes after the last add, as a growing texts_ would leave earlier pointers dangling.
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}

} // namespace e2e
