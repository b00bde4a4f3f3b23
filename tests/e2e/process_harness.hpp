#pragma once

// Runs the built hexflat binary as a child process on real files and collects
// what it did: the bytes it wrote to standard output and to standard error,
// kept apart, and how it ended. Every run is bounded by a time limit, so a
// program that hangs fails its test instead of blocking the suite.
//
// Also holds the small byte helpers the end-to-end tests share: a temporary
// folder per test, reading and writing files, building expected images and
// turning UTF-8 text into the Shift_JIS bytes hexflat prints.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Raw bytes; std::string is used only as a byte container.
using Bytes = std::string;

inline constexpr std::chrono::milliseconds DEFAULT_RUN_LIMIT{20000};

// Path of the hexflat binary under test and of the project's examples folder. The binary is the
// one built here, or the program that the environment variable HEXFLAT_TEST_PROGRAM names by its
// full path. Throws std::runtime_error when that name is not a full path.
std::filesystem::path hexflatBinary();
std::filesystem::path examplesFolder();

// The command the binary under test is started through (an emulator, say), one word an element,
// the first a full path: the words of HEXFLAT_TEST_LAUNCHER, separated there by semicolons, its
// first looked up on the PATH unless it holds a slash. Empty when that variable is unset or empty:
// the binary is started directly. Throws std::runtime_error when the first word is no program.
const std::vector<std::string>& hexflatLauncher();

// What a child execs to run hexflat with these arguments: the launcher's words, the binary under
// test, the arguments.
std::vector<std::string> hexflatCommand(const std::vector<std::string>& arguments);

// True when the program under test is the Windows program (run under Wine), a name that ends in
// .exe: its standard output is a text stream with CR LF line ends, and a case that needs what
// Windows has no counterpart for (symbolic links, named pipes, POSIX signals, ...) skips itself.
bool testsWindowsProgram();

// The bytes of console text as the program under test writes them to a file or a pipe: on
// Windows every line feed as CR LF, elsewhere unchanged.
Bytes lineEnds(std::string_view text);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed in the test
// process, so that pipes made for a child never take those numbers. Called
// by the runners here before they start a child.
void occupyStandardDescriptors();

// In a child after fork: gives the signals a program is tested with their
// default action and blocks none, whatever the test process inherited (a
// shell runs a job started with & with SIGINT and SIGQUIT ignored).
// Async-signal-safe.
void defaultSignalsInChild();

// The locale of a run's environment: LC_ALL, LC_CTYPE and LANG each set to its text, or not set
// at all where it holds none. LANGUAGE and every other LC_ variable of the test process are left
// out, so that the machine's own locale changes no run.
struct RunLocale {
    std::optional<std::string> lcAll;
    std::optional<std::string> lcCtype;
    std::optional<std::string> lang;
};

// The locale of every run whose test names none. For a POSIX program no variable at all: the
// texts follow the stream. For the Windows program LC_ALL=C.UTF-8: Wine's console shows the
// characters to the terminal in the character set of Wine's locale, which has to be an installed
// one, and the tests' terminal reads UTF-8.
const RunLocale& defaultLocale();

// What the child process gets as its standard input.
class StandardInput {
public:
    enum class Kind { DevNull, Closed, Pipe, File };

    static StandardInput devNull();
    // Descriptor 0 is closed in the child.
    static StandardInput closed();
    // A pipe that delivers these bytes and then end of file.
    static StandardInput pipe(Bytes contents);
    // The file opened for reading, its descriptor positioned at startOffset.
    static StandardInput file(std::filesystem::path path, off_t startOffset = 0);

    Kind kind() const { return kind_; }
    const Bytes& pipeContents() const { return contents_; }
    const std::filesystem::path& filePath() const { return path_; }
    off_t fileOffset() const { return offset_; }

private:
    explicit StandardInput(Kind kind) : kind_(kind) {}

    Kind kind_;
    Bytes contents_;
    std::filesystem::path path_;
    off_t offset_ = 0;
};

struct ProcessResult {
    bool timedOut = false; // killed after the time limit
    bool exited = false;   // ended through exit (not by a signal)
    int exitStatus = -1;   // valid when exited
    int termSignal = 0;    // valid when !exited && !timedOut
    Bytes out;             // everything written to standard output
    Bytes err;             // everything written to standard error
};

// Runs program with the arguments (program name not included) in
// workingDirectory, in the locale given. Throws std::runtime_error when the
// process cannot be started at all.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                         const StandardInput& input, const std::filesystem::path& workingDirectory,
                         std::chrono::milliseconds limit = DEFAULT_RUN_LIMIT,
                         const RunLocale& locale = defaultLocale());

// One-line description of how a run ended, for failure messages.
std::string describeEnd(const ProcessResult& result);

// A fresh folder under the system's temporary directory, removed with all it
// holds when the object goes away. Names given to its members are relative
// to the folder.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    void write(std::string_view name, std::string_view bytes) const;
    Bytes read(std::string_view name) const;
    // True when a directory entry of that name exists (a dangling symbolic
    // link counts).
    bool has(std::string_view name) const;

    // Runs hexflat with the folder as working directory, so arguments can be
    // plain relative names.
    ProcessResult run(const std::vector<std::string>& arguments, const StandardInput& input = StandardInput::devNull(),
                      std::chrono::milliseconds limit = DEFAULT_RUN_LIMIT,
                      const RunLocale& locale = defaultLocale()) const;

private:
    std::filesystem::path path_;
};

Bytes readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

// UTF-8 text converted to code page 932 by iconv(3). Throws
// std::runtime_error when a character has no CP932 encoding.
Bytes sjis(std::string_view utf8);

// Bytes from hexadecimal text, "DEADBEEF" -> DE AD BE EF.
Bytes hexBytes(std::string_view hexDigits);

// An image of `size` bytes of 0xFF with the given bytes placed at their
// offsets; later placements overwrite earlier ones, nothing is placed past
// `size`.
struct Placement {
    std::size_t offset;
    Bytes bytes;
};
Bytes ffImage(std::size_t size, std::initializer_list<Placement> placements = {});

// Bytes shown as C-style escaped ASCII, for failure messages; long texts are
// cut after `limit` bytes.
std::string escaped(std::string_view bytes, std::size_t limit = 400);

// The argument vector of a child to exec: the program, the arguments, a null.
class ChildArguments {
public:
    ChildArguments(const std::string& program, const std::vector<std::string>& arguments);
    // The words of a whole command, the program first.
    explicit ChildArguments(const std::vector<std::string>& command);
    ChildArguments(const ChildArguments&) = delete;
    ChildArguments& operator=(const ChildArguments&) = delete;
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

// The environment of a child to exec: the test process's own, its locale
// variables replaced by the run's locale. Made before the fork, as the child
// may only exec.
class ChildEnvironment {
public:
    explicit ChildEnvironment(const RunLocale& locale);
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;
    char* const* get() const { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace e2e
