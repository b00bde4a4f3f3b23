// In a locale that names no character set, as the harness runs the program
// unless a test names one, the texts at a terminal are characters, in UTF-8;
// the same runs with standard output a pipe or a file give the Shift_JIS
// bytes unchanged. message_encoding_test.cpp has the other locales.

#include <gtest/gtest.h>

#include <string>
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

struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input; // in.mot
    int status;
    Bytes (*console)(Encoding encoding);
};

class Messages : public ::testing::TestWithParam<MessageCase> {
protected:
    void SetUp() override { folder.write("in.mot", GetParam().input); }

    TempFolder folder;
};

TEST_P(Messages, AreCharactersAtATerminal) {
    SKIP_FOR_WINDOWS_PROGRAM("POSIX terminal (windows_console_test.cpp shows Wine's console)");
    TerminalRun run(folder.path(), GetParam().arguments);

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, GetParam().status, onTerminal(GetParam().console(Encoding::Utf8))));
}

TEST_P(Messages, AreShiftJisBytesInAPipe) {
    ProcessResult result = folder.run(GetParam().arguments);

    EXPECT_TRUE(endedWith(result, GetParam().status, GetParam().console(Encoding::ShiftJis)));
}

TEST_P(Messages, AreShiftJisBytesInAFile) {
    // The shell opens the file as standard output and hands it on.
    std::vector<std::string> command{"-c", "exec \"$@\" > console.txt", "sh"};
    for (const std::string& word : hexflatCommand(GetParam().arguments)) command.push_back(word);

    ProcessResult result = runProcess("/bin/sh", command, StandardInput::devNull(), folder.path());

    EXPECT_TRUE(endedWith(result, GetParam().status, ""));
    EXPECT_EQ(folder.read("console.txt"), GetParam().console(Encoding::ShiftJis));
}

Bytes windowAndDone(Encoding encoding) { return text::windowLine(0, 0xFFFF, 0x10000) + text::completed(encoding); }
Bytes checksumError(Encoding encoding) { return text::checksumError(0xFCBF, 0x0000, encoding); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, Messages,
    ::testing::Values(MessageCase{"UsageScreen", {}, "", 1, text::usageScreen},
                      MessageCase{"WindowLineAndDone", {"in.mot", "out.bin", "/ROM=0,FFFF"}, GOOD_RECORD, 0, windowAndDone},
                      MessageCase{"InputMissing", {"none.mot", "out.bin"}, "", 1, text::inputMissing},
                      // With its bell.
                      MessageCase{"ChecksumError", {"in.mot", "out.bin"}, "S1070100DEADBEEF00\n", 1, checksumError}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Standard output alone decides between characters and bytes, whatever
// standard input is. The overwrite question is asked, so that the key is
// read from standard input.
class StandardOutputDecides : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("POSIX terminal (windows_console_test.cpp shows Wine's console)");
        folder.write("in.mot", GOOD_RECORD);
        folder.write("out.bin", OLD_IMAGE);
    }

    TempFolder folder;
};

TEST_F(StandardOutputDecides, AFileGetsShiftJisWhenTheKeyComesFromATerminal) {
    TerminalRun run(folder.path(), {"in.mot", "out.bin"}, {}, {}, TerminalMode::Cooked, StandardStreams::OutputToFile);
    ASSERT_TRUE(run.waitForSingleKeyMode()) << describeSettings(run.currentSettings());
    EXPECT_EQ(folder.read("console.txt"), text::overwriteQuestion(Encoding::ShiftJis));

    run.type("n");
    ProcessResult result = run.waitForEnd();

    // Nothing on the terminal: the key is not echoed.
    EXPECT_TRUE(endedWith(result, 1, ""));
    EXPECT_EQ(folder.read("console.txt"),
              text::overwriteQuestion(Encoding::ShiftJis) + text::declined(Encoding::ShiftJis));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

TEST_F(StandardOutputDecides, ATerminalGetsCharactersWhenTheKeyComesFromDevNull) {
    TerminalRun run(folder.path(), {"in.mot", "out.bin"}, {}, {}, TerminalMode::Cooked,
                    StandardStreams::InputFromDevNull);

    ProcessResult result = run.waitForEnd();

    // /dev/null yields no key, which declines.
    EXPECT_TRUE(
        endedWith(result, 1, onTerminal(text::overwriteQuestion(Encoding::Utf8) + text::declined(Encoding::Utf8))));
    EXPECT_TRUE(sameSettings(run.currentSettings(), run.settingsBefore()));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

} // namespace
} // namespace e2e
