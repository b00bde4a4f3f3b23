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
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
    const char* image; // where the image goes
};

class FilesOfAWindowsRun : public DrivenConsole, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FilesOfAWindowsRun, AreReadAndWrittenAsOnWindows) {
    const ProcessResult result = runDriven(folder, GetParam().steps, GetParam().arguments);

    EXPECT_TRUE(endedWith(result, 0, GetParam().console));
    EXPECT_TRUE(sameBytes(folder.read(GetParam().image), GOOD_IMAGE));
}

// Standard output goes to a file, and the console's names still lead to its
// screen (or its keyboard): refused before anything is asked.
TEST_F(DrivenConsole, TheConsoleIsRefusedWithStandardOutputInAFile) {
    for (const char* name : {"CON", "conout$", "CONIN$"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(endedWith(runDriven(folder, {}, {"in.mot", name}), 1, text::outputFailed()));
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
                 {"\\\\.\\pipe\\" + PIPE_NAME, "out.bin"}, text::completed(), "out.bin"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A folder whose inherited rules make every new file read-only: a default
// POSIX ACL that gives new files r--r--r--, which Wine shows as the
// read-only attribute. The run's new file then refuses to be marked for
// deletion, and to be deleted by its name, until it is given its own
// attributes back. Whatever ends the run, the output's name holds the old
// image or the new one, and nothing the run made is left beside it.
void makeNewFilesReadOnly(const fs::path& folder) {
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    struct Acl {
        std::uint32_t version = 2;
        Entry entries[3] = {{0x01, 4, ~0u}, {0x04, 4, ~0u}, {0x20, 4, ~0u}}; // owner, group, others: read
    };
    const Acl acl;
    ASSERT_EQ(::setxattr(folder.c_str(), "system.posix_acl_default", &acl, sizeof acl, 0), 0)
        << "this file system takes no default ACL";
}

struct ReadOnlyFolderCase {
    const char* name;
    bool outputExists;
    bool ctrlCEvent; // sent once the run has read the record, before the input ends
};

class FolderOfReadOnlyNewFiles : public DrivenConsole, public ::testing::WithParamInterface<ReadOnlyFolderCase> {};

TEST_P(FolderOfReadOnlyNewFiles, KeepsTheOldImageOrTakesTheNewOneAndNothingElse) {
    fs::create_directory(folder / "d");
    if (GetParam().outputExists) folder.write("d/out.bin", OLD_IMAGE);
    ASSERT_NO_FATAL_FAILURE(makeNewFilesReadOnly(folder / "d"));
    // A pipe's name is the Wine prefix's, which the tests running beside share.
    const std::string pipe = "hexflat-e2e-" + folder.path().filename().string();
    std::vector<std::string> steps{"--pipe=" + pipe + ",in.mot"};
    if (GetParam().ctrlCEvent) steps.push_back("ctrl-c-event");

    const ProcessResult result = runDriven(folder, steps, {"\\\\.\\pipe\\" + pipe, "d/out.bin", "/O"});

    const bool replaced = !GetParam().ctrlCEvent;
    EXPECT_TRUE(endedWith(result, replaced ? 0 : CTRL_C_STATUS_UNDER_WINE, replaced ? text::completed() : ""));
    const std::set<std::string> expected =
        replaced || GetParam().outputExists ? std::set<std::string>{"out.bin"} : std::set<std::string>{};
    // Wine closes the handles of a process that has gone a moment later.
    for (int i = 0; i < 500 && folderEntries(folder / "d") != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(folderEntries(folder / "d"), expected) << "a file of the run stayed beside the output";
    if (replaced) {
        EXPECT_TRUE(sameBytes(folder.read("d/out.bin"), GOOD_IMAGE));
        EXPECT_NE(fs::status(folder / "d/out.bin").permissions() & fs::perms::owner_write, fs::perms::none)
            << "the image took the name read-only";
    } else if (GetParam().outputExists) {
        EXPECT_EQ(folder.read("d/out.bin"), OLD_IMAGE);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, FolderOfReadOnlyNewFiles,
    ::testing::Values(ReadOnlyFolderCase{"ExistingOutputReplaced", true, false},
                      ReadOnlyFolderCase{"OutputCreated", false, false},
                      ReadOnlyFolderCase{"CtrlCEventWithAnExistingOutput", true, true},
                      ReadOnlyFolderCase{"CtrlCEventWithNoOutputYet", false, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Someone else puts a file at the output's name while the run reads its
// input: the run ends with the output error and that file stays, whether
// the new image would have replaced an output or made one. The other file
// is put there from this side once the run's new file exists, while the
// driver holds the input's end back until it is told to go on.
TEST_F(DrivenConsole, AFilePutAtTheNameDuringTheRunStaysThere) {
    for (const bool outputExists : {true, false}) {
        SCOPED_TRACE(outputExists ? "replaced" : "created");
        for (const char* name : {"out.bin", "go"}) fs::remove(folder / name);
        if (outputExists) folder.write("out.bin", OLD_IMAGE);
        const std::string pipe = "hexflat-e2e-" + folder.path().filename().string();
        std::thread other([&] {
            // The run's new file appears once the output is open.
            const auto made = [&] {
                const std::set<std::string> entries = folderEntries(folder);
                return std::any_of(entries.begin(), entries.end(),
                                   [](const std::string& entry) { return entry.rfind(".out.bin.hexflat-", 0) == 0; });
            };
            for (int i = 0; i < 2000 && !made(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            fs::remove(folder / "out.bin");
            folder.write("out.bin", "theirs");
            folder.write("go", "");
        });

        const ProcessResult result =
            runDriven(folder, {"--pipe=" + pipe + ",in.mot", "wait-for:go"}, {"\\\\.\\pipe\\" + pipe, "out.bin", "/O"});
        other.join();

        EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
        EXPECT_EQ(folder.read("out.bin"), "theirs");
        // Wine closes the handles of a process that has gone a moment later.
        const std::set<std::string> expected{CONSOLE_TEXT, "go", "in.mot", "out.bin"};
        for (int i = 0; i < 500 && folderEntries(folder) != expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(folderEntries(folder), expected) << "a file of the run stayed beside the output";
    }
}

} // namespace
} // namespace e2e
