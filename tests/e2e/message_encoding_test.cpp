// The messages in the character set the locale names: LC_ALL, else
// LC_CTYPE, else LANG, read by name, so that a locale not installed counts.
// UTF-8 gives characters on every stream, Shift_JIS the Shift_JIS bytes on
// every stream; a locale that names neither leaves it to the stream, UTF-8
// at a terminal and the Shift_JIS bytes elsewhere. A build log written
// through make or tee shows the characters. The Windows program writes the
// code page 932 bytes into files and pipes whatever the locale.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"
#include "terminal_harness.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;
using text::Encoding;
using enum text::Encoding;

const std::vector<std::string> ARGUMENTS{"in.mot", "out.bin"};
const std::string BAD_CHECKSUM_RECORD = "S1070100DEADBEEF00\n";

struct LocaleCase {
    const char* name;
    RunLocale locale; // LC_ALL, LC_CTYPE, LANG
    Encoding atTerminal;
    Encoding elsewhere; // a file or a pipe
};

const std::optional<std::string> UNSET;

// clang-format off
const LocaleCase LOCALES[] = {
    {"NoneSet",                 {},                                       Utf8,     ShiftJis},
    {"LangC",                   {UNSET, UNSET, "C"},                      Utf8,     ShiftJis},
    {"LcAllPosix",              {"POSIX", UNSET, UNSET},                  Utf8,     ShiftJis},
    {"LangWithoutCharacterSet", {UNSET, UNSET, "ja_JP"},                  Utf8,     ShiftJis},
    {"LangOtherCharacterSet",   {UNSET, UNSET, "ja_JP.eucJP"},            Utf8,     ShiftJis},
    {"LangUtf8",                {UNSET, UNSET, "ja_JP.UTF-8"},            Utf8,     Utf8},
    {"LcCtypeUtf8",             {UNSET, "C.utf8", UNSET},                 Utf8,     Utf8},
    {"LcAllUtf8",               {"en_US.Utf-8", UNSET, UNSET},            Utf8,     Utf8},
    {"Utf8NotInstalled",        {UNSET, UNSET, "zz_ZZ.UTF-8"},            Utf8,     Utf8},
    {"LangSjis",                {UNSET, UNSET, "ja_JP.SJIS"},             ShiftJis, ShiftJis},
    {"LcCtypeShiftJis",         {UNSET, "ja_JP.Shift_JIS", UNSET},        ShiftJis, ShiftJis},
    {"LcAllCp932",              {"ja_JP.cp932", UNSET, UNSET},            ShiftJis, ShiftJis},
    {"LangWindows31J",          {UNSET, UNSET, "ja_JP.WINDOWS-31J"},      ShiftJis, ShiftJis},
    {"LcAllBeforeTheOthers",    {"ja_JP.SJIS", "C.UTF-8", "C.UTF-8"},     ShiftJis, ShiftJis},
    {"LcAllWithoutSetDecides",  {"C", "ja_JP.UTF-8", "ja_JP.UTF-8"},      Utf8,     ShiftJis},
    {"LcCtypeBeforeLang",       {UNSET, "ja_JP.UTF-8", "ja_JP.SJIS"},     Utf8,     Utf8},
    {"EmptyLcAllCountsAsUnset", {"", UNSET, "ja_JP.UTF-8"},               Utf8,     Utf8},
};
// clang-format on

enum class Stream { Pipe, File, Terminal };

struct MessageCase {
    const char* name;
    std::string input; // in.mot
    bool outputThere;  // out.bin holds OLD_IMAGE, so the question is asked
    int status;
    Bytes (*console)(Encoding encoding);
};

Bytes completed(Encoding encoding) { return text::completed(encoding); }
Bytes checksumError(Encoding encoding) { return text::checksumError(0xFCBF, 0x0000, encoding); }
// Answered n: with its bell, the question, then the run broken off.
Bytes questionDeclined(Encoding encoding) { return text::overwriteQuestion(encoding) + text::declined(encoding); }

// clang-format off
const MessageCase MESSAGES[] = {
    {"Completed",        GOOD_RECORD,         false, 0, completed},
    {"ChecksumError",    BAD_CHECKSUM_RECORD, false, 1, checksumError},
    {"QuestionDeclined", GOOD_RECORD,         true,  1, questionDeclined},
};
// clang-format on

// The encoding of a file or a pipe: the Windows program's is code page 932 in every locale.
Encoding redirectedEncoding(const LocaleCase& locale) { return testsWindowsProgram() ? ShiftJis : locale.elsewhere; }

// A command of the shell that runs the program under test with these arguments, each word quoted.
std::string shellCommand(const std::vector<std::string>& arguments) {
    std::string command;
    for (const std::string& word : hexflatCommand(arguments)) {
        std::string quoted = "'";
        for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += (command.empty() ? "" : " ") + quoted + "'";
    }
    return command;
}

using EncodingCase = std::tuple<LocaleCase, Stream, MessageCase>;

class MessagesInTheLocale : public ::testing::TestWithParam<EncodingCase> {
protected:
    void SetUp() override {
        folder.write("in.mot", message().input);
        if (message().outputThere) folder.write("out.bin", OLD_IMAGE);
    }

    const LocaleCase& locale() const { return std::get<0>(GetParam()); }
    Stream stream() const { return std::get<1>(GetParam()); }
    const MessageCase& message() const { return std::get<2>(GetParam()); }

    TempFolder folder;
};

TEST_P(MessagesInTheLocale, AreInItsCharacterSet) {
    const Bytes expected = message().console(redirectedEncoding(locale()));
    // The answer to the question, where it is asked: the key is read as in every locale.
    const Bytes answer = "n";
    switch (stream()) {
    case Stream::Pipe: {
        const ProcessResult result =
            folder.run(ARGUMENTS, StandardInput::pipe(answer), DEFAULT_RUN_LIMIT, locale().locale);
        EXPECT_TRUE(endedWith(result, message().status, expected));
        break;
    }
    case Stream::File: {
        const ProcessResult result =
            runProcess("/bin/sh", {"-c", shellCommand(ARGUMENTS) + " > console.txt"}, StandardInput::pipe(answer),
                       folder.path(), DEFAULT_RUN_LIMIT, locale().locale);
        EXPECT_TRUE(endedWith(result, message().status, ""));
        EXPECT_TRUE(sameBytes(folder.read("console.txt"), expected));
        break;
    }
    case Stream::Terminal: {
        SKIP_FOR_WINDOWS_PROGRAM("POSIX terminal (windows_console_test.cpp shows Wine's console)");
        TerminalRun run(folder.path(), ARGUMENTS, {}, {}, TerminalMode::Cooked, StandardStreams::Terminal,
                        locale().locale);
        // Typed once the terminal reads single keys: before, the terminal would echo it.
        if (message().outputThere) {
            ASSERT_TRUE(run.waitForSingleKeyMode()) << "the terminal showed " << escaped(run.shown());
            run.type(answer);
        }
        const ProcessResult result = run.waitForEnd();
        EXPECT_TRUE(endedWith(result, message().status, onTerminal(message().console(locale().atTerminal))));
        break;
    }
    }
    if (message().outputThere) {
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
    }
}

const char* nameOf(Stream stream) {
    switch (stream) {
    case Stream::Pipe:
        return "Pipe";
    case Stream::File:
        return "File";
    case Stream::Terminal:
        return "Terminal";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Locales, MessagesInTheLocale,
                         ::testing::Combine(::testing::ValuesIn(LOCALES),
                                            ::testing::Values(Stream::Pipe, Stream::File, Stream::Terminal),
                                            ::testing::ValuesIn(MESSAGES)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + nameOf(std::get<1>(info.param)) +
                                    "_" + std::get<2>(info.param).name;
                         });

// A build log as a user keeps one in a UTF-8 locale: the run's messages
// through tee into the log, and through a make rule.
class BuildLog : public ::testing::Test {
protected:
    void SetUp() override { folder.write("in.mot", GOOD_RECORD); }

    // Runs the shell command in the folder, in a UTF-8 locale that is installed wherever the C
    // library is recent, so that make and tee speak as they do by default.
    ProcessResult runShell(const std::string& command) const {
        return runProcess("/bin/sh", {"-c", command}, StandardInput::devNull(), folder.path(), DEFAULT_RUN_LIMIT,
                          UTF8_LOCALE);
    }

    // Both the console and the log: the characters, or the Windows program's bytes.
    static Encoding logEncoding() { return testsWindowsProgram() ? ShiftJis : Utf8; }

    inline static const RunLocale UTF8_LOCALE{UNSET, UNSET, "C.UTF-8"};
    TempFolder folder;
};

TEST_F(BuildLog, ThroughTeeShowsTheCharacters) {
    const ProcessResult result = runShell(shellCommand(ARGUMENTS) + " 2>&1 | tee build.log");

    EXPECT_TRUE(endedWith(result, 0, text::completed(logEncoding())));
    EXPECT_TRUE(sameBytes(folder.read("build.log"), text::completed(logEncoding())));
}

TEST_F(BuildLog, OfAMakeRuleShowsTheCharacters) {
    if (runShell("command -v make").exitStatus != 0) GTEST_SKIP() << "make is not installed here";
    folder.write("bad.mot", BAD_CHECKSUM_RECORD);
    folder.write("Makefile", "out.bin: in.mot\n\t" + shellCommand(ARGUMENTS) + "\n" + "bad.bin: bad.mot\n\t" +
                                 shellCommand({"bad.mot", "bad.bin"}) + "\n");

    const ProcessResult good = runShell("make -s out.bin");
    const ProcessResult bad = runShell("make -s bad.bin 2>/dev/null");

    EXPECT_TRUE(endedWith(good, 0, text::completed(logEncoding())));
    // make reports the failed rule itself, on its standard error.
    EXPECT_TRUE(endedWith(bad, 2, text::checksumError(0xFCBF, 0x0000, logEncoding())));
}

} // namespace
} // namespace e2e
