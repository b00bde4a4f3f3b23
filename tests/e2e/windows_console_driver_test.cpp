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
#include <cstdio>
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
// With environment (NAME=VALUE words), the driver, and hexflat under it, run
// with those variables set.
ProcessResult runDriven(const TempFolder& folder, const std::vector<std::string>& steps,
                        const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    TerminalCommand command;
    if (!environment.empty()) {
        command.words.push_back("/usr/bin/env");
        command.words.insert(command.words.end(), environment.begin(), environment.end());
    }
    command.words.insert(command.words.end(), hexflatLauncher().begin(), hexflatLauncher().end());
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

// The folder's entries once they are the expected ones, or after five
// seconds: Wine closes the handles of a process that has gone a moment later.
std::set<std::string> entriesOnceSettled(const fs::path& folder, const std::set<std::string>& expected) {
    for (int i = 0; i < 500 && folderEntries(folder) != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return folderEntries(folder);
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
    EXPECT_EQ(entriesOnceSettled(folder / "d", expected), expected) << "a file of the run stayed beside the output";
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
        const std::set<std::string> expected{CONSOLE_TEXT, "go", "in.mot", "out.bin"};
        EXPECT_EQ(entriesOnceSettled(folder.path(), expected), expected)
            << "a file of the run stayed beside the output";
    }
}

// ---------------------------------------------------------------------------
// A Ctrl-C event while the image is written, takes the name or the run ends:
// the driver sends it some milliseconds after the first change in the
// output's folder once the input has ended, and fails a run that has not
// ended a second later. The delays spread the event over the final write,
// the replace or the move, and the closing; with slow writes (the library
// preloaded into Wine's side of the program: 64 KiB every 20 ms), a write
// takes long enough for the event to land inside it. Whatever the moment,
// the name holds the old image or the whole new one, and nothing of the
// run stays beside it.

enum class OutputBefore { Nothing, FileOfItsOwn, SecondName };

struct EndingEventCase {
    const char* name;
    OutputBefore output;
    bool slowWrites;
};

class CtrlCEventAtTheEnd : public DrivenConsole, public ::testing::WithParamInterface<EndingEventCase> {};

TEST_P(CtrlCEventAtTheEnd, EndsWithinASecondWithTheOldImageOrTheNewOne) {
    // An 8 MiB image, whose write takes some milliseconds; with slow
    // writes, 256 KiB, whose write takes some 80 ms.
    const bool slow = GetParam().slowWrites;
    const std::uint32_t size = slow ? 0x40000 : 0x800000;
    const Bytes newImage = ffImage(size, {{0x100, hexBytes("DEADBEEF")}});
    const Bytes window = text::windowLine(0, size - 1, size);
    char windowEnd[16];
    std::snprintf(windowEnd, sizeof windowEnd, "%X", size - 1);
    const OutputBefore output = GetParam().output;
    for (const int delay : {0, 1, 2, 4, 8, 16, 32, 64, 96}) {
        SCOPED_TRACE("the event " + std::to_string(delay) + " ms after the first change");
        const std::string sub = "d" + std::to_string(delay);
        fs::create_directory(folder / sub);
        std::set<std::string> names;
        if (output != OutputBefore::Nothing) {
            folder.write(sub + "/out.bin", OLD_IMAGE);
            names.insert("out.bin");
        }
        if (output == OutputBefore::SecondName) {
            fs::create_hard_link(folder / sub / "out.bin", folder / sub / "other.bin");
            names.insert("other.bin");
        }
        std::vector<std::string> environment;
        if (slow) {
            environment = {"LD_PRELOAD=" HEXFLAT_SLOW_WRITES,
                           "HEXFLAT_SLOW_WRITES_MARK=" + (folder / sub / "mark").string()};
        }
        const std::string pipe = "hexflat-e2e-" + folder.path().filename().string() + "-" + sub;

        const ProcessResult result = runDriven(
            folder, {"--pipe=" + pipe + ",in.mot", "--ctrl-c-once-changed=" + sub + "," + std::to_string(delay)},
            {"\\\\.\\pipe\\" + pipe, sub + "/out.bin", std::string("/ROM=0,") + windowEnd, "/O"}, environment);

        ASSERT_TRUE(result.exited && result.exitStatus == 0) << describeEnd(result) << ": " << result.err;
        EXPECT_TRUE(result.err.empty()) << result.err;
        const bool completed = result.out == window + text::completed();
        EXPECT_TRUE(completed || result.out == window) << result.out;
        if (completed || folder.has(sub + "/out.bin")) {
            const Bytes image = folder.read(sub + "/out.bin");
            EXPECT_TRUE(image == newImage || (!completed && output != OutputBefore::Nothing && image == OLD_IMAGE))
                << "out.bin holds " << image.size() << " bytes, neither image";
            if (output == OutputBefore::SecondName) {
                EXPECT_EQ(folder.read(sub + "/other.bin"), image);
            }
            names.insert("out.bin");
        }
        if (folder.has(sub + "/mark")) names.insert("mark");
        EXPECT_EQ(entriesOnceSettled(folder / sub, names), names) << "a file of the run stayed beside the output";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, CtrlCEventAtTheEnd,
    ::testing::Values(EndingEventCase{"Created", OutputBefore::Nothing, false},
                      EndingEventCase{"Replaced", OutputBefore::FileOfItsOwn, false},
                      EndingEventCase{"WrittenInPlace", OutputBefore::SecondName, false},
                      EndingEventCase{"CreatedWithSlowWrites", OutputBefore::Nothing, true},
                      EndingEventCase{"ReplacedWithSlowWrites", OutputBefore::FileOfItsOwn, true},
                      EndingEventCase{"WrittenInPlaceWithSlowWrites", OutputBefore::SecondName, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// The hidden name beside the output that the run's process id would take
// first is held by a file that a crashed run left: the run takes the next
// name, and the stale file stays as it was.
TEST_F(DrivenConsole, StaleHiddenNameIsPassedOver) {
    for (const bool outputThere : {false, true}) {
        SCOPED_TRACE(outputThere ? "replaced" : "created");
        const std::string sub = outputThere ? "replaced" : "created";
        fs::create_directory(folder / sub);
        if (outputThere) folder.write(sub + "/out.bin", OLD_IMAGE);

        const ProcessResult result =
            runDriven(folder, {"--stale-hidden=" + sub + "\\out.bin"}, {"in.mot", sub + "/out.bin", "/O"});

        EXPECT_TRUE(endedWith(result, 0, text::completed()));
        EXPECT_TRUE(sameBytes(folder.read(sub + "/out.bin"), GOOD_IMAGE));
        const std::set<std::string> entries = folderEntries(folder / sub);
        ASSERT_EQ(entries.size(), 2U) << "the stale file, and the image";
        const std::string stale = *entries.begin();
        EXPECT_EQ(stale.rfind(".out.bin.hexflat-", 0), 0U) << stale;
        EXPECT_EQ(folder.read(sub + "/" + stale), "stale");
    }
}

// The output held open by another program that shares no deletion: the
// rename onto it fails, the old image stays, and the new file goes.
TEST_F(DrivenConsole, OutputThatCannotBeReplacedKeepsItsImage) {
    fs::create_directory(folder / "d");
    folder.write("d/out.bin", OLD_IMAGE);

    const ProcessResult result = runDriven(folder, {"--hold-for-writing=d/out.bin"}, {"in.mot", "d/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
    EXPECT_EQ(folder.read("d/out.bin"), OLD_IMAGE);
    const std::set<std::string> expected{"out.bin"};
    EXPECT_EQ(entriesOnceSettled(folder / "d", expected), expected) << "a file of the run stayed beside the output";
}

// The new file is hidden until it takes the name; the image is not: Wine's
// attrib shows the attributes the finished output has.
TEST_F(DrivenConsole, FinishedOutputIsNotHidden) {
    folder.write("old.bin", OLD_IMAGE);
    for (const char* output : {"new.bin", "old.bin"}) {
        SCOPED_TRACE(output);
        ASSERT_TRUE(endedWith(runDriven(folder, {}, {"in.mot", output, "/O"}), 0, text::completed()));
        std::vector<std::string> words(hexflatLauncher().begin() + 1, hexflatLauncher().end());
        words.insert(words.end(), {"cmd", "/c", "attrib", windowsPath(folder / output)});
        const ProcessResult shown =
            runProcess(hexflatLauncher().front(), words, StandardInput::devNull(), folder.path());
        ASSERT_TRUE(shown.exited && shown.exitStatus == 0) << describeEnd(shown);
        const std::string line = shown.out;
        // The attribute letters stand before the name.
        const std::string letters = line.substr(0, line.find("Z:\\"));
        EXPECT_EQ(letters.find('H'), std::string::npos) << line;
    }
}

} // namespace
} // namespace e2e
