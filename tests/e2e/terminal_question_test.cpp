// The overwrite question at a real terminal: one key answers it without
// Enter and without echo, break keys arrive as characters, a key typed ahead
// is the answer, and the terminal's settings are the same afterwards, also
// when the process is ended by a signal while it waits. A signal ignored when
// the program started stays ignored; stopped from outside, the program gives
// the terminal back for the stop and takes its single keys again when
// continued.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ending_signals.hpp"
#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"
#include "terminal_harness.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;
// A terminal shows the texts as characters.
using enum text::Encoding;

const std::vector<std::string> ARGUMENTS{"in.mot", "out.bin"};

class TerminalQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("POSIX terminal settings for the program to change "
                                 "(windows_console_test.cpp asks at Wine's console)");
        folder.write("in.mot", GOOD_RECORD);
        folder.write("out.bin", OLD_IMAGE);
    }

    // Waits until the question is on the screen and the terminal reads
    // single keys, as a user would before pressing one.
    static void waitUntilAsked(TerminalRun& run) {
        ASSERT_TRUE(run.waitForOutput(onTerminal(text::overwriteQuestion(Utf8))))
            << "the question never appeared; the terminal showed " << escaped(run.shown());
        EXPECT_TRUE(run.waitForSingleKeyMode())
            << "the terminal was not switched to single keys: " << describeSettings(run.currentSettings());
    }

    static void expectSettingsRestored(const TerminalRun& run) {
        EXPECT_TRUE(sameSettings(run.currentSettings(), run.settingsBefore()))
            << "before: " << describeSettings(run.settingsBefore())
            << "\n  after:  " << describeSettings(run.currentSettings());
    }

    TempFolder folder;
};

struct KeyCase {
    const char* name;
    Bytes keys;
    bool replaces;
};

class TerminalKey : public TerminalQuestion, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(TerminalKey, AnswersAtOnceWithoutEchoAndRestoresTheTerminal) {
    TerminalRun run(folder.path(), ARGUMENTS);
    ASSERT_NO_FATAL_FAILURE(waitUntilAsked(run));

    run.type(GetParam().keys); // no Enter follows
    ProcessResult result = run.waitForEnd();

    // Exactly the question and the answer's text: the key is not echoed.
    const Bytes after = GetParam().replaces ? text::completed(Utf8) : text::declined(Utf8);
    EXPECT_TRUE(endedWith(result, GetParam().replaces ? 0 : 1, onTerminal(text::overwriteQuestion(Utf8) + after)));
    expectSettingsRestored(run);
    // Nothing of the key is left for the shell.
    EXPECT_EQ(run.unreadInput(), "");
    if (GetParam().replaces) {
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
    } else {
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKey,
    ::testing::Values(KeyCase{"LowerY", "y", true},
                      KeyCase{"UpperY", "Y", true},
                      KeyCase{"LowerN", "n", false},
                      KeyCase{"Enter", "\r", false},
                      // Break keys are characters here, never signals.
                      KeyCase{"CtrlC", "\x03", false},
                      KeyCase{"CtrlZ", "\x1A", false},
                      KeyCase{"CtrlBackslash", "\x1C", false},
                      KeyCase{"Escape", "\x1B", false},
                      // Flow control and the literal-next and discard keys are characters too.
                      KeyCase{"CtrlS", "\x13", false},
                      KeyCase{"CtrlQ", "\x11", false},
                      KeyCase{"CtrlV", "\x16", false},
                      KeyCase{"CtrlO", "\x0F", false},
                      // Keys of several bytes are read whole and decline.
                      KeyCase{"ArrowUp", "\x1B[A", false},
                      KeyCase{"F5", "\x1B[15~", false},
                      KeyCase{"F1", "\x1BOP", false},
                      KeyCase{"F1WithAParameter", "\x1BO2P", false},
                      KeyCase{"CtrlF1", "\x1BO1;5P", false},
                      KeyCase{"SequenceOfTenParameters", "\x1B[1;1;1;1;1;1;1;1;1;1A", false},
                      KeyCase{"Home", "\x1B[H", false},
                      KeyCase{"End", "\x1B[F", false},
                      KeyCase{"AltY", "\x1By", false},
                      KeyCase{"FullWidthY", "\xEF\xBD\x99", false},
                      KeyCase{"LastCodePoint", "\xF4\x8F\xBF\xBD", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class KeyTypedAhead : public TerminalQuestion, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTypedAhead, IsTheAnswer) {
    const KeyCase& c = GetParam();
    TerminalRun run(folder.path(), ARGUMENTS, c.keys);

    ProcessResult result = run.waitForEnd();

    // The terminal echoes a key typed before the program runs whenever it
    // takes it in: before the question, right after it, or not at all once
    // the program has turned the echo off.
    const Bytes question = onTerminal(text::overwriteQuestion(Utf8));
    const Bytes after = onTerminal(c.replaces ? text::completed(Utf8) : text::declined(Utf8));
    const std::vector<Bytes> shown{c.keys + question + after, question + c.keys + after, question + after};
    EXPECT_NE(std::find(shown.begin(), shown.end(), result.out), shown.end()) << escaped(result.out);
    EXPECT_TRUE(result.exited && result.exitStatus == (c.replaces ? 0 : 1)) << describeEnd(result);
    EXPECT_EQ(result.err, "");
    expectSettingsRestored(run);
    if (c.replaces) {
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
    } else {
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTypedAhead, ::testing::Values(KeyCase{"Yes", "y", true}, KeyCase{"No", "n", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SplitKeyCase {
    const char* name;
    Bytes first;
    Bytes rest;
};

class KeyArrivingInParts : public TerminalQuestion, public ::testing::WithParamInterface<SplitKeyCase> {};

// Over ssh or a serial line the bytes of one key may come apart: the rest of
// the key is awaited a moment, so nothing of it is left for the shell.
TEST_P(KeyArrivingInParts, IsStillReadWhole) {
    TerminalRun run(folder.path(), ARGUMENTS);
    ASSERT_NO_FATAL_FAILURE(waitUntilAsked(run));

    run.type(GetParam().first);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    run.type(GetParam().rest);
    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, 1, onTerminal(text::overwriteQuestion(Utf8) + text::declined(Utf8))));
    expectSettingsRestored(run);
    EXPECT_EQ(run.unreadInput(), "");
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyArrivingInParts,
    ::testing::Values(SplitKeyCase{"ArrowUp", "\x1B", "[A"},
                      SplitKeyCase{"FullWidthY", "\xEF", "\xBD\x99"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A script that shows the messages of a run at a terminal, such as
// `hexflat ... | tee log`, sees the question before the key is awaited.
TEST_F(TerminalQuestion, TheQuestionReachesAPipeBeforeTheKeyIsRead) {
    TerminalRun run(folder.path(), ARGUMENTS, {}, {}, TerminalMode::Cooked, StandardStreams::OutputToPipe);
    ASSERT_TRUE(run.waitForOutput(text::overwriteQuestion(ShiftJis)))
        << "the question never reached the pipe; it holds nothing but what came before";
    EXPECT_TRUE(run.waitForSingleKeyMode()) << describeSettings(run.currentSettings());

    run.type("y");
    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, 0, text::overwriteQuestion(ShiftJis) + text::completed(ShiftJis)));
    EXPECT_EQ(run.shown(), "") << "the terminal showed " << escaped(run.shown());
    expectSettingsRestored(run);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

struct TypedAheadCase {
    const char* name;
    Bytes typed;
    Bytes leftUnread;
};

class KeysTypedAfterTheAnswer : public TerminalQuestion, public ::testing::WithParamInterface<TypedAheadCase> {};

// What the terminal shows of typed bytes while it echoes (ECHOCTL: a
// control character as ^ and a letter).
Bytes echoed(const Bytes& typed) {
    Bytes shown;
    for (const char c : typed) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n') {
            shown += '^';
            shown += static_cast<char>(byte + 0x40);
        } else {
            shown += c;
        }
    }
    return shown;
}

// Only the answer's bytes are read: what was typed after it stays for the shell.
TEST_P(KeysTypedAfterTheAnswer, AreLeftUnread) {
    TerminalRun run(folder.path(), ARGUMENTS, GetParam().typed);

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(result.exited && result.exitStatus == 1) << describeEnd(result);
    // The terminal echoes the typed bytes as it takes them in, before the
    // question, or, where it takes them in late, after it, before the
    // program has turned the echo off.
    const Bytes question = onTerminal(text::overwriteQuestion(Utf8));
    const Bytes declined = onTerminal(text::declined(Utf8));
    EXPECT_TRUE(result.out.ends_with(question + declined) ||
                result.out.ends_with(question + echoed(GetParam().typed) + declined))
        << escaped(result.out);
    expectSettingsRestored(run);
    EXPECT_EQ(run.unreadInput(), GetParam().leftUnread);
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, KeysTypedAfterTheAnswer,
    ::testing::Values(TypedAheadCase{"AfterAnArrowKey", "\x1B[Ay\xEF\xBD\x99", "y\xEF\xBD\x99"},
                      // A character cut short ends at the byte that cannot go on
                      // with it, which had to be read to tell: nothing after it.
                      TypedAheadCase{"AfterALeadByteAndALetter", "\xEF" "Ay", "y"},
                      TypedAheadCase{"AfterTwoOfFourBytesAndALetter", "\xF0\x9F" "Ay", "y"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(TerminalQuestion, WithoutAnExistingOutputNothingIsAskedAndTheTerminalStaysAsItWas) {
    std::filesystem::remove(folder / "out.bin");
    TerminalRun run(folder.path(), ARGUMENTS);

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, 0, onTerminal(text::completed(Utf8))));
    expectSettingsRestored(run);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

class SignalWhileAsking : public TerminalQuestion, public ::testing::WithParamInterface<int> {};

// The signals whose default action leaves a core file.
bool dumpsCore(int signalNumber) {
    for (int s : {SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGXCPU, SIGSYS}) {
        if (s == signalNumber) return true;
    }
    return false;
}

TEST_P(SignalWhileAsking, EndsTheProcessRestoresTheTerminalAndLeavesTheOutput) {
    if (dumpsCore(GetParam()) && !hexflatLauncher().empty()) {
        GTEST_SKIP() << "a launcher reports the core dump of " << sigabbrev_np(GetParam())
                     << " on standard error itself";
    }
    // No core file in the test's folder; the program inherits the limit. A
    // build with AddressSanitizer leaves the fault signals to the program.
    const struct rlimit noCore { 0, 0 };
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer = std::string(given != nullptr ? given : "") +
                                  ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
    ASSERT_EQ(::setenv("ASAN_OPTIONS", sanitizer.c_str(), 1), 0);
    TerminalRun run(folder.path(), ARGUMENTS);
    ASSERT_NO_FATAL_FAILURE(waitUntilAsked(run));

    run.sendSignal(GetParam());
    ProcessResult result = run.waitForEnd();

    EXPECT_FALSE(result.timedOut) << "the process did not end on " << strsignal(GetParam());
    EXPECT_FALSE(result.exited) << describeEnd(result);
    EXPECT_EQ(result.termSignal, GetParam()) << describeEnd(result);
    EXPECT_EQ(result.out.find(onTerminal(text::completed(Utf8))), Bytes::npos) << escaped(result.out);
    EXPECT_EQ(result.err, "");
    expectSettingsRestored(run);
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileAsking, ::testing::ValuesIn(everyEndingSignal()),
                         [](const auto& info) { return endingSignalName(info.param); });

std::string signalName(const ::testing::TestParamInfo<int>& info) { return sigabbrev_np(info.param); }

class IgnoredSignalWhileAsking : public TerminalQuestion, public ::testing::WithParamInterface<int> {};

TEST_P(IgnoredSignalWhileAsking, StaysIgnoredAndTheKeyStillAnswers) {
    TerminalRun run(folder.path(), ARGUMENTS, {}, {GetParam()});
    ASSERT_NO_FATAL_FAILURE(waitUntilAsked(run));

    run.sendSignal(GetParam());
    run.type("y");
    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, 0, onTerminal(text::overwriteQuestion(Utf8) + text::completed(Utf8))));
    expectSettingsRestored(run);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignalWhileAsking,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU), signalName);

class StopSignalWhileAsking : public TerminalQuestion, public ::testing::WithParamInterface<int> {};

// kill -TSTP, then fg: a typed Ctrl-Z is a key and never gets here. SIGTTIN
// and SIGTTOU stop a job that reads or sets the terminal from the
// background, and anyone may send them.
TEST_P(StopSignalWhileAsking, GivesTheTerminalBackUntilContinued) {
    TerminalRun run(folder.path(), ARGUMENTS);
    ASSERT_NO_FATAL_FAILURE(waitUntilAsked(run));

    run.sendSignal(GetParam());
    ASSERT_TRUE(run.waitForStopped(true)) << "the program did not stop";
    expectSettingsRestored(run);

    run.sendSignal(SIGCONT);
    ASSERT_TRUE(run.waitForStopped(false)) << "the program did not go on";
    EXPECT_TRUE(run.waitForSingleKeyMode()) << describeSettings(run.currentSettings());
    run.type("y");
    ProcessResult result = run.waitForEnd();

    // The key is not echoed after the continue either.
    EXPECT_TRUE(endedWith(result, 0, onTerminal(text::overwriteQuestion(Utf8) + text::completed(Utf8))));
    expectSettingsRestored(run);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalWhileAsking, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU), signalName);

// Stopped twice, then ended while asking: the terminal is as it was.
TEST_F(TerminalQuestion, EndedAfterAStopAndContinueStillRestoresTheTerminal) {
    TerminalRun run(folder.path(), ARGUMENTS);
    ASSERT_NO_FATAL_FAILURE(waitUntilAsked(run));
    for (int stop : {SIGTSTP, SIGTTOU}) {
        run.sendSignal(stop);
        ASSERT_TRUE(run.waitForStopped(true));
        run.sendSignal(SIGCONT);
        ASSERT_TRUE(run.waitForStopped(false));
        ASSERT_TRUE(run.waitForSingleKeyMode());
    }

    run.sendSignal(SIGTERM);
    ProcessResult result = run.waitForEnd();

    EXPECT_EQ(result.termSignal, SIGTERM) << describeEnd(result);
    expectSettingsRestored(run);
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

} // namespace
} // namespace e2e
