#pragma once

// Runs hexflat on a real pseudo-terminal, as a user at a console would: its
// standard input and output are the terminal (or one of them is redirected),
// its standard error a separate pipe. As a shell does, a session leader waits
// for it while it runs as the terminal's foreground job, so that a stop
// signal stops it. The test reads
// what appears on the terminal, types keys, sends signals and looks at the
// terminal's settings before and after. Every wait is bounded; a process
// still running when the object goes away is killed.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "process_harness.hpp"

namespace e2e {

inline constexpr std::chrono::milliseconds TERMINAL_WAIT_LIMIT{10000};

// How the terminal treats the bytes between the keyboard and the program.
// Cooked: as a terminal does by default (line editing, echo, Ctrl-C a signal,
// line feeds shown as CR LF). Raw: every byte passes both ways unchanged, as
// between a Windows console and its window; Wine's console then reads the
// keys itself, Ctrl-C included.
enum class TerminalMode { Cooked, Raw };

// A whole command, the program first as a full path, for a run of another
// program than hexflat on the terminal.
struct TerminalCommand {
    std::vector<std::string> words;
};

// Where hexflat's standard input and output go; standard error is always a
// pipe of its own, and the terminal stays its controlling terminal.
enum class StandardStreams {
    Terminal,         // both are the terminal
    OutputToPipe,     // standard output is a pipe that the test reads
    OutputToFile,     // standard output is the file console.txt in the folder
    InputFromDevNull, // standard input is /dev/null
};

class TerminalRun {
public:
    // Starts hexflat with the arguments in `folder`. `typedAhead` reaches the
    // terminal's input before the program is started; the `ignoredSignals`
    // are ignored when it starts, as under nohup.
    TerminalRun(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                std::string_view typedAhead = {}, const std::vector<int>& ignoredSignals = {},
                TerminalMode mode = TerminalMode::Cooked, StandardStreams streams = StandardStreams::Terminal,
                const RunLocale& locale = defaultLocale());
    TerminalRun(const std::filesystem::path& folder, const TerminalCommand& command, std::string_view typedAhead = {},
                const std::vector<int>& ignoredSignals = {}, TerminalMode mode = TerminalMode::Cooked,
                StandardStreams streams = StandardStreams::Terminal, const RunLocale& locale = defaultLocale());
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // The terminal's settings just before the program was started, and now.
    const termios& settingsBefore() const { return before_; }
    termios currentSettings() const;

    // Waits until standard output has received `bytes` (anywhere in what it
    // received): the terminal, or the pipe of OutputToPipe.
    bool waitForOutput(std::string_view bytes, std::chrono::milliseconds limit = TERMINAL_WAIT_LIMIT);
    // Waits until the terminal reads single keys: canonical (line) input off.
    bool waitForSingleKeyMode(std::chrono::milliseconds limit = TERMINAL_WAIT_LIMIT);

    void type(std::string_view keys);
    // What is typed but not read, taken from the terminal's input queue; for
    // once the program has ended.
    Bytes unreadInput();
    // Sends the signal to hexflat itself.
    void sendSignal(int signalNumber);
    // Waits until hexflat is stopped (true) or, with `stopped` false, runs again.
    bool waitForStopped(bool stopped, std::chrono::milliseconds limit = TERMINAL_WAIT_LIMIT);

    // Waits for the process to end and collects the rest of its output:
    // `out` holds everything the terminal showed (echo included, line ends as
    // the terminal turns them into carriage return and line feed), or with
    // OutputToPipe what came through the pipe; `err` what reached standard
    // error.
    ProcessResult waitForEnd(std::chrono::milliseconds limit = TERMINAL_WAIT_LIMIT);

    // What the terminal showed, whatever standard output is.
    const Bytes& shown() const { return shown_; }

private:
    void pump(std::chrono::milliseconds wait);
    const Bytes& standardOutput() const { return outputPiped_ ? piped_ : shown_; }
    bool hasEnded() const;

    pid_t pid_ = -1;        // the session leader, which ends as hexflat ends
    pid_t programPid_ = -1; // hexflat
    bool reaped_ = false;
    int master_ = -1;
    int slave_ = -1; // kept open here so the settings can be read at any time
    int errRead_ = -1;
    bool outputPiped_ = false;
    int outRead_ = -1;
    termios before_{};
    Bytes shown_;
    Bytes piped_;
    Bytes err_;
};

bool sameSettings(const termios& a, const termios& b);
std::string describeSettings(const termios& settings);

// Bytes as a terminal with output post-processing shows them: every line
// feed becomes carriage return and line feed.
Bytes onTerminal(const Bytes& text);

} // namespace e2e
