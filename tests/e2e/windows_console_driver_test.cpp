// The Windows program at a console that a driver plays: hexflat_console_driver,
// a Windows program built beside hexflat.exe, starts it on its console (Wine's
// console on a pseudo-terminal) and writes input events into that console
// once the question waits for a key, or sends the console a Ctrl-C event, as
// a user and the system would. It also holds files and feeds named pipes
// that only a Windows process can. The program's texts go to a file, so that
// their Shift_JIS bytes are compared exactly; the driver fails a run whose
// console input mode afterwards is not the mode before, and says so on its
// standard error, which every case expects empty.
//
// What Wine cannot show is in the checklist for a real Windows console
// (tests/windows/CHECKLIST.md).

#include <gtest/gtest.h>

#include <filesystem>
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
namespace fs = std::filesystem;

const std::string CONSOLE_TEXT = "console.txt";

// Wine ends a process that a Ctrl-C event ends with status 0; Windows gives
// STATUS_CONTROL_C_EXIT (0xC000013A).
constexpr int CTRL_C_STATUS_UNDER_WINE = 0;

fs::path consoleDriver() { return hexflatBinary().parent_path() / "hexflat_console_driver.exe"; }

// A path of this machine as Wine's drive Z: names it.
std::string windowsPath(const fs::path& path) {
    std::string name = "Z:" + path.string();
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return name;
}

// Runs the driver with its steps on a terminal, and through it hexflat with
// the arguments in the folder; out holds the texts hexflat wrote.
ProcessResult runDriven(const TempFolder& folder, const std::vector<std::string>& steps,
                        const std::vector<std::string>& arguments) {
    TerminalCommand command{hexflatLauncher()};
    command.words.push_back(consoleDriver().string());
    command.words.push_back("--stdout=" + CONSOLE_TEXT);
    command.words.insert(command.words.end(), steps.begin(), steps.end());
    command.words.push_back("--");
    command.words.push_back(windowsPath(hexflatBinary()));
    command.words.insert(command.words.end(), arguments.begin(), arguments.end());
    TerminalRun run(folder.path(), command, {}, {}, TerminalMode::Raw);
    ProcessResult result = run.waitForEnd(DEFAULT_RUN_LIMIT);
    result.out = folder.has(CONSOLE_TEXT) ? folder.read(CONSOLE_TEXT) : Bytes{};
    return result;
}

class DrivenConsole : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsWindowsProgram()) GTEST_SKIP() << "a Windows console needs the Windows program";
        ASSERT_TRUE(fs::exists(consoleDriver())) << "the windows preset builds no " << consoleDriver();
        folder.write("in.mot", GOOD_RECORD);
    }
    TempFolder folder;
};

enum class Outcome { Replaced, Declined, EndedByCtrlC };

struct EventCase {
    const char* name;
    std::vector<std::string> steps;
    Outcome outcome;
};

class ConsoleEvents : public DrivenConsole, public ::testing::WithParamInterface<EventCase> {};

TEST_P(ConsoleEvents, AnswerTheQuestionAndGiveTheConsoleModeBack) {
    folder.write("out.bin", OLD_IMAGE);

    const ProcessResult result = runDriven(folder, GetParam().steps, {"in.mot", "out.bin"});

    switch (GetParam().outcome) {
    case Outcome::Replaced:
        EXPECT_TRUE(endedWith(result, 0, text::overwriteQuestion() + text::completed()));
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
        break;
    case Outcome::Declined:
        EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::declined()));
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
        break;
    case Outcome::EndedByCtrlC:
        EXPECT_TRUE(endedWith(result, CTRL_C_STATUS_UNDER_WINE, text::overwriteQuestion()));
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
        break;
    }
}

// Steps: an input event, or a key going down or up as VK:CHAR in hexadecimal.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Events, ConsoleEvents,
    ::testing::Values(
        EventCase{"FocusMenuAndMouseThenY", {"focus", "menu", "mouse", "down:59:79"}, Outcome::Replaced},
        EventCase{"JapaneseModeKeyThenY", {"down:F3:0", "down:59:79"}, Outcome::Replaced},
        EventCase{"WindowsKeyThenY", {"down:5B:0", "down:59:79"}, Outcome::Replaced},
        EventCase{"AltThenY", {"down:12:0", "down:59:79"}, Outcome::Replaced},
        EventCase{"KeyUpYThenN", {"up:59:79", "down:4E:6E"}, Outcome::Declined},
        EventCase{"CtrlCAsAKey", {"down:43:3:ctrl"}, Outcome::Declined},
        EventCase{"CtrlCEventWhileAsking", {"ctrl-c-event"}, Outcome::EndedByCtrlC}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct FileCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> arguments;
    Bytes console;
    const char* image; // where the image goes, empty for the console's screen
};

class FilesOfAWindowsRun : public DrivenConsole, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FilesOfAWindowsRun, AreReadAndWrittenAsOnWindows) {
    const ProcessResult result = runDriven(folder, GetParam().steps, GetParam().arguments);

    EXPECT_TRUE(endedWith(result, 0, GetParam().console));
    if (*GetParam().image != '\0') {
        EXPECT_TRUE(sameBytes(folder.read(GetParam().image), GOOD_IMAGE));
    }
}

const std::string PIPE_NAME = "hexflat-e2e-input";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, FilesOfAWindowsRun,
    ::testing::Values(
        // Another program writes the input while it is converted (a build that is still linking).
        FileCase{"InputHeldOpenForWriting", {"--hold-for-writing=in.mot"}, {"in.mot", "out.bin"},
                 text::completed(), "out.bin"},
        // The pipe's end is the input's end, not a read error.
        FileCase{"InputANamedPipeFedThenClosed", {"--pipe=" + PIPE_NAME + ",in.mot"},
                 {"\\\\.\\pipe\\" + PIPE_NAME, "out.bin"}, text::completed(), "out.bin"},
        // Standard output goes to a file, so CON is only the screen: the image is shown there.
        FileCase{"OutputConWithStandardOutputInAFile", {}, {"in.mot", "CON", "/ROM=100,1FF", "/O"},
                 text::windowLine(0x100, 0x1FF, 0x100) + text::completed(), ""}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace e2e
