// The Windows program at a console. Wine started on a pseudo-terminal gives
// the program a real Windows console: its input is the keys typed on the
// terminal, its output what the terminal shows. The terminal is raw, as a
// console window is, so that every key reaches Wine's console unchanged.
//
// The question's key is read as one console key without Enter and without
// echo, a key typed ahead counts, and the texts appear as characters (UTF-8,
// the terminal's encoding) rather than as Shift_JIS bytes: Wine's console
// has code page 437 here, so only the console's wide output shows them right.
// A run whose process ends leaves no image.
//
// Wine's console hands Ctrl-C to the program neither as the key 0x03 (as
// Windows does while the question waits) nor as a Ctrl-C event (as in the
// run), so those stay with the console key events of the unit tests.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"
#include "terminal_harness.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;
namespace fs = std::filesystem;

const std::vector<std::string> ARGUMENTS{"in.mot", "out.bin"};

// The texts as characters, in UTF-8, each line ended by the console's CR LF
// (lineEnds). Wine's console keeps the question's bell to itself.
const Bytes QUESTION = text::overwriteQuestion(text::Encoding::Utf8).substr(1); // without the bell
const Bytes DECLINED = text::declined(text::Encoding::Utf8);
const Bytes COMPLETED = text::completed(text::Encoding::Utf8);
const Bytes OUTPUT_FAILED = text::outputFailed(text::Encoding::Utf8);

// Polls the condition for up to ten seconds.
template <typename Condition>
bool waitUntil(Condition condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// What the terminal showed without the control sequences Wine's console
// adds (showing and hiding the cursor, clearing and moving along a line).
Bytes shownText(const Bytes& terminal) {
    Bytes text;
    for (std::size_t i = 0; i < terminal.size(); ++i) {
        if (terminal[i] == '\x1B' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
            i += 2;
            while (i < terminal.size() && !(terminal[i] >= '@' && terminal[i] <= '~')) ++i;
            continue;
        }
        text += terminal[i];
    }
    return text;
}

class WindowsConsole : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsWindowsProgram()) GTEST_SKIP() << "a Windows console needs the Windows program";
        folder.write("in.mot", GOOD_RECORD);
        folder.write("out.bin", OLD_IMAGE);
    }

    static void waitUntilAsked(TerminalRun& run) {
        ASSERT_TRUE(run.waitForOutput("［Ｙ／Ｎ］。")) << "the question never appeared: " << escaped(run.shown());
    }

    TempFolder folder;
};

struct KeyCase {
    const char* name;
    Bytes keys;
    bool replaces;
};

class ConsoleKey : public WindowsConsole, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ConsoleKey, AnswersAtOnceWithoutEcho) {
    TerminalRun run(folder.path(), ARGUMENTS, {}, {}, TerminalMode::Raw);
    ASSERT_NO_FATAL_FAILURE(waitUntilAsked(run));

    run.type(GetParam().keys); // no Enter follows
    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(result.exited && result.exitStatus == (GetParam().replaces ? 0 : 1)) << describeEnd(result);
    EXPECT_EQ(shownText(result.out), QUESTION + (GetParam().replaces ? COMPLETED : DECLINED)) << escaped(result.out);
    EXPECT_EQ(result.err, "");
    if (GetParam().replaces) {
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
    } else {
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Keys, ConsoleKey,
                         ::testing::Values(KeyCase{"LowerY", "y", true}, KeyCase{"UpperY", "Y", true},
                                           KeyCase{"LowerN", "n", false}, KeyCase{"Enter", "\r", false},
                                           KeyCase{"Escape", "\x1B", false}, KeyCase{"CtrlZ", "\x1A", false},
                                           // An extended key: its first code declines, the rest stays unread.
                                           KeyCase{"ArrowUp", "\x1B[A", false}, KeyCase{"FullWidthY", "ｙ", false}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct ConsoleNameCase {
    const char* name;
    std::vector<std::string> arguments;
};

class OutputNamedAsTheConsole : public WindowsConsole, public ::testing::WithParamInterface<ConsoleNameCase> {};

// The image would be shown on the screen: refused with the output error,
// before the question.
TEST_P(OutputNamedAsTheConsole, IsRefusedBeforeTheQuestion) {
    TerminalRun run(folder.path(), GetParam().arguments, {}, {}, TerminalMode::Raw);

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(result.exited && result.exitStatus == 1) << describeEnd(result);
    EXPECT_EQ(shownText(result.out), OUTPUT_FAILED) << escaped(result.out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, OutputNamedAsTheConsole,
                         ::testing::Values(ConsoleNameCase{"Con", {"in.mot", "CON"}},
                                           ConsoleNameCase{"ConWithSlashO", {"in.mot", "con", "/O"}},
                                           ConsoleNameCase{"ConOut", {"in.mot", "CONOUT$", "/O"}},
                                           ConsoleNameCase{"ConIn", {"in.mot", "conin$", "/O"}},
                                           ConsoleNameCase{"DeviceName", {"in.mot", "\\\\.\\CON"}}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(WindowsConsole, TheNulDeviceIsStillWritten) {
    TerminalRun run(folder.path(), {"in.mot", "NUL", "/O"}, {}, {}, TerminalMode::Raw);

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(result.exited && result.exitStatus == 0) << describeEnd(result);
    EXPECT_EQ(shownText(result.out), COMPLETED) << escaped(result.out);
}

TEST_F(WindowsConsole, AKeyTypedBeforeTheQuestionIsTheAnswer) {
    TerminalRun run(folder.path(), ARGUMENTS, "y", {}, TerminalMode::Raw);

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(result.exited && result.exitStatus == 0) << describeEnd(result);
    EXPECT_EQ(shownText(result.out), QUESTION + COMPLETED) << escaped(result.out);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

// The process ended in the middle of the run, as Windows ends it on Ctrl-C,
// Ctrl-Break or a closed console window once the handlers have run: the
// image, still marked for deletion, goes with the process's last handle.
// Wine closes the handles of a process that has gone a moment later, so the
// image is given a little time to disappear. The input is a named pipe the
// test feeds, so the run is caught with its image created: one record read,
// the next awaited.
TEST_F(WindowsConsole, AProcessEndedInTheRunLeavesNoImage) {
    fs::remove(folder / "out.bin");
    ASSERT_EQ(::mkfifo((folder / "in.fifo").c_str(), 0644), 0);
    int feed = -1;
    std::thread feeder([&] {
        feed = ::open((folder / "in.fifo").c_str(), O_WRONLY); // until the program opens it
        if (feed >= 0) (void)!::write(feed, GOOD_RECORD.data(), GOOD_RECORD.size());
    });
    TerminalRun run(folder.path(), {"in.fifo", "out.bin", "/ROM=0,FFFFF"}, {}, {}, TerminalMode::Raw);
    // The image goes into a hidden new file beside the output, which takes
    // the output's name only once it is complete.
    const auto newFileOfTheRun = [&] {
        for (const std::string& name : folderEntries(folder)) {
            if (name.rfind(".out.bin.hexflat-", 0) == 0) return name;
        }
        return std::string();
    };
    const bool created = waitUntil([&] {
        std::error_code error;
        const std::string name = newFileOfTheRun();
        return !name.empty() && fs::file_size(folder / name, error) == 0x100000 && !error;
    });
    feeder.join();

    run.sendSignal(SIGKILL);
    ProcessResult result = run.waitForEnd();
    if (feed >= 0) ::close(feed);

    ASSERT_TRUE(created) << "the run never created its image: " << describeEnd(result);
    EXPECT_FALSE(result.exited) << describeEnd(result);
    EXPECT_TRUE(waitUntil([&] { return !folder.has("out.bin") && newFileOfTheRun().empty(); }))
        << "the incomplete image stayed";
}

} // namespace
} // namespace e2e
