// What the output's name holds at every moment: the old image or the whole
// new one, never anything else, whichever way the output stands (created,
// a file of its own, a symbolic link, a hard link, in a folder that takes no
// new file, owned by someone else) and however the run ends (a bad record, a
// read error, a signal while reading, a signal while the image is written, a
// disk that fills up only then). Also two runs on one output, a file put at
// the name during a run, the output swapped for a link to the input during
// the question, a console pipe closed at the last message, and too little
// memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "expected_console.hpp"
#include "fault_launch.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t WINDOW_SIZE = 0x100000;
const Bytes NEW_IMAGE = ffImage(WINDOW_SIZE, {{0x100, hexBytes("DEADBEEF")}});
const std::string BAD_RECORD = "S1070100DEADBEEF00\n";

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A FIFO input that the test writes into while the run goes on; the run
// waits for its next line until the test writes it or closes the FIFO.
class FifoInput {
public:
    FifoInput(const TempFolder& folder, const std::string& name) : path_(folder / name) {
        ::mkfifo(path_.c_str(), 0644);
        // Opened for reading here first, so that opening it for writing does
        // not wait; the run opens it for reading in turn.
        reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    }
    ~FifoInput() { end(); }
    FifoInput(const FifoInput&) = delete;
    FifoInput& operator=(const FifoInput&) = delete;

    void write(const std::string& bytes) const {
        const ssize_t put = ::write(writer_, bytes.data(), bytes.size());
        (void)put;
    }
    // Until the run has read all that was written (and the test's own reader
    // is not in the way: it is closed once the run holds the FIFO open).
    bool waitUntilRead() {
        return waitFor([this] {
            int unread = -1;
            return ::ioctl(writer_, FIONREAD, &unread) == 0 && unread == 0;
        });
    }
    void dropOwnReader() {
        if (reader_ >= 0) ::close(reader_);
        reader_ = -1;
    }
    void end() {
        dropOwnReader();
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
    }

private:
    fs::path path_;
    int reader_ = -1;
    int writer_ = -1;
};

// A run in a thread of its own, for the test to act while it goes on.
class BackgroundRun {
public:
    BackgroundRun(const TempFolder& folder, std::vector<std::string> options, std::vector<std::string> arguments)
        : thread_([this, &folder, options, arguments] { result_ = runHexflatUnder(folder, options, arguments); }) {}
    ~BackgroundRun() { finish(); }
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    const ProcessResult& finish() {
        if (thread_.joinable()) thread_.join();
        return result_;
    }

private:
    ProcessResult result_;
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// The table: output layouts by failures.

enum class Layout { Created, Plain, SymbolicLink, HardLink, FolderTakesNoNewFile, OwnedBySomeoneElse };
enum class Failure { BadRecord, ReadError, SigtermWhileReading, SignalDuringFinalWrite, FullDiskFoundLate };

// What the output's names hold after the run.
enum class Outcome {
    AsItWas,  // the old image, its size, time and blocks; nothing at all for a created output
    NewImage, // the whole new image under every name
    Emptied,  // a file written in place whose disk filled up: cut to nothing, no mixed image
};

struct LayoutCase {
    const char* name;
    Failure failure;
    Layout layout;
    Outcome outcome;
};

struct Before {
    ExistingOutput kind = ExistingOutput::Plain;
    bool exists = false;
    std::string fileBehind; // the file that holds the old image
    blkcnt_t blocks = 0;
    std::set<std::string> entries;
};

class OutputLayouts : public ::testing::TestWithParam<LayoutCase> {
protected:
    void SetUp() override {
        const Layout layout = GetParam().layout;
        // A bad record and a disk that fills during the final write (the
        // slow writes preloaded into Wine's side of the program) show
        // Windows's side of the same promise; the rest needs signals, /proc
        // and other users.
        if (testsWindowsProgram() &&
            ((GetParam().failure != Failure::BadRecord && GetParam().failure != Failure::FullDiskFoundLate) ||
             (layout != Layout::Created && layout != Layout::Plain && layout != Layout::HardLink))) {
            GTEST_SKIP() << "Windows has no slow writes, signals, /proc or other users for this case";
        }
        asNobody_ = layout == Layout::FolderTakesNoNewFile || layout == Layout::OwnedBySomeoneElse;
        if (asNobody_) {
            const std::string reason = whyNotAsNobody(folder);
            if (!reason.empty()) GTEST_SKIP() << reason;
        }
        fs::create_directory(folder / "d");
        fs::create_directory(folder / "marks");
        fs::permissions(folder / "marks", fs::perms::all);
        switch (layout) {
        case Layout::Created:
            break;
        case Layout::Plain:
        case Layout::FolderTakesNoNewFile:
            before_.kind = ExistingOutput::Plain;
            break;
        case Layout::OwnedBySomeoneElse:
            // Anyone may make a file in the folder, but the new file could
            // not have the old one's owner.
            fs::permissions(folder / "d", fs::perms::all);
            before_.kind = ExistingOutput::Plain;
            break;
        case Layout::SymbolicLink:
            before_.kind = ExistingOutput::SymbolicLink;
            break;
        case Layout::HardLink:
            before_.kind = ExistingOutput::HardLink;
            break;
        }
        before_.exists = layout != Layout::Created;
        if (before_.exists) {
            makeExistingOutput(folder, before_.kind, "d/");
            before_.fileBehind = before_.kind == ExistingOutput::SymbolicLink ? "d/target.bin"
                                 : before_.kind == ExistingOutput::HardLink   ? "d/other.bin"
                                                                              : "d/out.bin";
            if (asNobody_)
                fs::permissions(folder / before_.fileBehind, fs::perms::owner_read | fs::perms::owner_write |
                                                                 fs::perms::group_read | fs::perms::group_write |
                                                                 fs::perms::others_read | fs::perms::others_write);
            struct stat st {};
            ::stat((folder / before_.fileBehind).c_str(), &st);
            before_.blocks = st.st_blocks;
        }
        before_.entries = folderEntries(folder / "d");
    }

    ProcessResult run() {
        std::vector<std::string> options{"--pid-file=pid"};
        if (asNobody_) options.push_back("--user=" + std::to_string(NOBODY));
        const Failure failure = GetParam().failure;
        const bool slow = failure == Failure::SignalDuringFinalWrite || failure == Failure::FullDiskFoundLate;
        if (slow) options.push_back("--slow-writes=" + (folder / "marks/writing").string());
        if (failure == Failure::FullDiskFoundLate) options.push_back("--full-after=300000");
        const std::vector<std::string> window{"d/out.bin", "/ROM=0,FFFFF", "/O"};
        auto arguments = [&window](const std::string& input) {
            std::vector<std::string> all{input};
            all.insert(all.end(), window.begin(), window.end());
            return all;
        };
        switch (failure) {
        case Failure::BadRecord:
            folder.write("in.mot", GOOD_RECORD + BAD_RECORD);
            return runHexflatUnder(folder, options, arguments("in.mot"));
        case Failure::ReadError:
            return runHexflatUnder(folder, options, arguments(FAILING_INPUT));
        case Failure::SigtermWhileReading: {
            FifoInput input(folder, "in.fifo");
            BackgroundRun running(folder, options, arguments("in.fifo"));
            const pid_t pid = waitForPidFile(folder, "pid");
            input.write(GOOD_RECORD);
            EXPECT_TRUE(waitFor([&] { return pid > 0 && holdsOutputOpen(pid, folder / "d"); }));
            input.dropOwnReader();
            EXPECT_TRUE(input.waitUntilRead());
            ::kill(pid, SIGTERM);
            return running.finish();
        }
        case Failure::SignalDuringFinalWrite: {
            folder.write("in.mot", GOOD_RECORD);
            BackgroundRun running(folder, options, arguments("in.mot"));
            const pid_t pid = waitForPidFile(folder, "pid");
            EXPECT_TRUE(waitFor([this] { return fs::exists(folder / "marks/writing"); }))
                << "the image was never written";
            ::kill(pid, SIGTERM);
            return running.finish();
        }
        case Failure::FullDiskFoundLate:
            folder.write("in.mot", GOOD_RECORD);
            return runHexflatUnder(folder, options, arguments("in.mot"));
        }
        return {};
    }

    void expectOutcome(const ProcessResult& result) {
        const Outcome outcome = GetParam().outcome;
        if (GetParam().failure == Failure::SigtermWhileReading ||
            GetParam().failure == Failure::SignalDuringFinalWrite) {
            EXPECT_FALSE(result.exited) << describeEnd(result);
            EXPECT_EQ(result.termSignal, SIGTERM) << describeEnd(result);
        } else {
            EXPECT_TRUE(result.exited && result.exitStatus == 1) << describeEnd(result);
        }
        EXPECT_EQ(result.out.find(text::completed()), Bytes::npos);
        // Nothing of the run is left beside the output: no hidden file.
        EXPECT_EQ(folderEntries(folder / "d"),
                  outcome == Outcome::NewImage && !before_.exists ? std::set<std::string>{"out.bin"} : before_.entries);
        if (!before_.exists) {
            if (outcome == Outcome::AsItWas) {
                EXPECT_FALSE(folder.has("d/out.bin"));
            }
            return;
        }
        switch (outcome) {
        case Outcome::AsItWas: {
            EXPECT_TRUE(keptAsItWas(folder, before_.kind, "d/"));
            struct stat st {};
            ::stat((folder / before_.fileBehind).c_str(), &st);
            EXPECT_EQ(st.st_blocks, before_.blocks) << "blocks reserved and not given back";
            break;
        }
        case Outcome::NewImage:
            EXPECT_TRUE(sameBytes(folder.read("d/out.bin"), NEW_IMAGE));
            EXPECT_TRUE(sameBytes(folder.read(before_.fileBehind), NEW_IMAGE));
            break;
        case Outcome::Emptied:
            EXPECT_EQ(folder.read("d/out.bin"), "");
            EXPECT_EQ(folder.read(before_.fileBehind), "");
            break;
        }
    }

    TempFolder folder;
    Before before_;
    bool asNobody_ = false;
};

TEST_P(OutputLayouts, TheNameHoldsTheOldImageOrTheNewOneNeverLess) {
    const ProcessResult result = run();
    expectOutcome(result);
}

std::vector<LayoutCase> layoutCases() {
    struct Named {
        const char* name;
        Layout layout;
        bool inPlace; // written in place: a new file would change what the user has
    };
    const Named layouts[] = {
        {"Created", Layout::Created, false},
        {"Plain", Layout::Plain, false},
        {"SymbolicLink", Layout::SymbolicLink, false},
        {"HardLink", Layout::HardLink, true},
        {"FolderTakesNoNewFile", Layout::FolderTakesNoNewFile, true},
        {"OwnedBySomeoneElse", Layout::OwnedBySomeoneElse, true},
    };
    static std::vector<std::string> names;
    std::vector<LayoutCase> cases;
    names.reserve(std::size(layouts) * 5);
    auto add = [&cases](const std::string& name, Failure failure, Layout layout, Outcome outcome) {
        names.push_back(name);
        cases.push_back({names.back().c_str(), failure, layout, outcome});
    };
    for (const Named& layout : layouts) {
        const std::string name = layout.name;
        add(name + "BadRecord", Failure::BadRecord, layout.layout, Outcome::AsItWas);
        add(name + "ReadError", Failure::ReadError, layout.layout, Outcome::AsItWas);
        add(name + "SigtermWhileReading", Failure::SigtermWhileReading, layout.layout, Outcome::AsItWas);
        // Written in place, the image is finished before the signal acts;
        // a new file is dropped and the name keeps what it had.
        add(name + "SignalDuringFinalWrite", Failure::SignalDuringFinalWrite, layout.layout,
            layout.inPlace ? Outcome::NewImage : Outcome::AsItWas);
        add(name + "FullDiskFoundLate", Failure::FullDiskFoundLate, layout.layout,
            layout.inPlace ? Outcome::Emptied : Outcome::AsItWas);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, OutputLayouts, ::testing::ValuesIn(layoutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Two runs on one output, and a file put at the name during a run.

class SharedOutput : public ::testing::Test {
protected:
    // Starts run A on a FIFO and waits until it has read its first record.
    void startSlowRun(FifoInput& input, std::unique_ptr<BackgroundRun>& running, const std::string& output = "out.bin",
                      const std::vector<std::string>& launcher = {}) {
        std::vector<std::string> options{"--pid-file=pid"};
        options.insert(options.end(), launcher.begin(), launcher.end());
        running = std::make_unique<BackgroundRun>(folder, options, std::vector<std::string>{"a.fifo", output, "/O"});
        pid_ = waitForPidFile(folder, "pid");
        input.write(GOOD_RECORD);
        ASSERT_TRUE(waitFor([this] { return pid_ > 0 && holdsOutputOpen(pid_, folder.path()); }));
        input.dropOwnReader();
        ASSERT_TRUE(input.waitUntilRead());
    }

    TempFolder folder;
    pid_t pid_ = -1;
};

TEST_F(SharedOutput, AFailedRunLeavesTheImageOfARunThatEndedMeanwhile) {
    folder.write("b.mot", "S1070200CAFEF00D31\n");
    FifoInput input(folder, "a.fifo");
    std::unique_ptr<BackgroundRun> runA;
    ASSERT_NO_FATAL_FAILURE(startSlowRun(input, runA));

    const ProcessResult runB = folder.run({"b.mot", "out.bin", "/O"});
    ASSERT_TRUE(endedWith(runB, 0, text::completed())) << describeEnd(runB);
    input.write(BAD_RECORD);
    input.end();
    const ProcessResult& resultA = runA->finish();

    EXPECT_TRUE(endedWith(resultA, 1, text::checksumError(0xFCBF, 0x0000))) << describeEnd(resultA);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x20000, {{0x200, hexBytes("CAFEF00D")}})));
}

struct IntruderCase {
    const char* name;
    bool outputThere; // the name held an output when the run began
    std::string rest; // what the FIFO gives after the first record, then its end
    bool sigterm;     // the run ended by SIGTERM instead
    int status;
};

class FileAtTheNameDuringARun : public SharedOutput, public ::testing::WithParamInterface<IntruderCase> {};

// Someone removes or replaces the output while the run reads: whatever the
// run does then, the file someone else put there stays.
TEST_P(FileAtTheNameDuringARun, StaysThere) {
    if (GetParam().outputThere) folder.write("out.bin", OLD_IMAGE);
    FifoInput input(folder, "a.fifo");
    std::unique_ptr<BackgroundRun> running;
    ASSERT_NO_FATAL_FAILURE(startSlowRun(input, running));

    fs::remove(folder / "out.bin");
    folder.write("out.bin", "theirs");
    if (GetParam().sigterm) {
        ::kill(pid_, SIGTERM);
    } else {
        input.write(GetParam().rest);
    }
    input.end();
    const ProcessResult& result = running->finish();

    if (GetParam().sigterm) {
        EXPECT_EQ(result.termSignal, SIGTERM) << describeEnd(result);
    } else {
        EXPECT_TRUE(result.exited && result.exitStatus == GetParam().status) << describeEnd(result);
    }
    EXPECT_EQ(folder.read("out.bin"), "theirs");
    EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"a.fifo", "out.bin", "pid"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ends, FileAtTheNameDuringARun,
    ::testing::Values(IntruderCase{"CreatedThenSuccess", false, "", false, 1},
                      IntruderCase{"CreatedThenBadRecord", false, BAD_RECORD, false, 1},
                      IntruderCase{"CreatedThenSigterm", false, "", true, 0},
                      IntruderCase{"ReplacedThenSuccess", true, "", false, 1},
                      IntruderCase{"ReplacedThenBadRecord", true, BAD_RECORD, false, 1},
                      IntruderCase{"ReplacedThenSigterm", true, "", true, 0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The output's folder renamed while the run reads: the run keeps to the
// folder it opened, and leaves nothing in it but the image.
TEST_F(SharedOutput, AFolderRenamedDuringTheRunChangesNothing) {
    SKIP_FOR_WINDOWS_PROGRAM("a folder renamed while a file in it is open, which Windows refuses");
    fs::create_directory(folder / "dir");
    folder.write("dir/out.bin", OLD_IMAGE);
    FifoInput input(folder, "a.fifo");
    std::unique_ptr<BackgroundRun> running;
    ASSERT_NO_FATAL_FAILURE(startSlowRun(input, running, "dir/out.bin"));

    fs::rename(folder / "dir", folder / "moved");
    input.end();
    const ProcessResult& result = running->finish();

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("moved/out.bin"), GOOD_IMAGE));
    EXPECT_EQ(folderEntries(folder / "moved"), (std::set<std::string>{"out.bin"}));
    EXPECT_FALSE(folder.has("dir"));
}

// Where the new file has its hidden name from the start, a file someone
// moves onto that name is not the run's to remove when it fails.
TEST_F(SharedOutput, AFileMovedOntoTheHiddenNameStaysWhenTheRunFails) {
    SKIP_FOR_WINDOWS_PROGRAM("files made without a name (O_TMPFILE), which the launcher takes away");
    folder.write("out.bin", OLD_IMAGE);
    FifoInput input(folder, "a.fifo");
    std::unique_ptr<BackgroundRun> running;
    ASSERT_NO_FATAL_FAILURE(startSlowRun(input, running, "out.bin", {"--no-tmpfile"}));
    const std::string hidden = ".out.bin.hexflat-" + std::to_string(pid_) + "-0";
    ASSERT_TRUE(folder.has(hidden));

    folder.write("theirs", "theirs");
    fs::rename(folder / "theirs", folder / hidden);
    input.write(BAD_RECORD);
    input.end();
    const ProcessResult& result = running->finish();

    EXPECT_TRUE(result.exited && result.exitStatus == 1) << describeEnd(result);
    EXPECT_EQ(folder.read(hidden), "theirs");
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// ---------------------------------------------------------------------------
// An output written in place (out.bin, a second name of other.bin) while
// others act on it: run A reads a FIFO, and waits there, holding its turn.

enum class Meanwhile {
    OtherRunFinishesAfterAFails,    // run B waits for its turn, A then fails on a bad record
    OtherRunFinishesAfterASucceeds, // run B, with another window, waits until A has written its image
    FileMovedOntoTheName,           // `mv theirs out.bin` while A reads
};

struct InPlaceCase {
    const char* name;
    Meanwhile meanwhile;
    int statusA;
};

class InPlaceWithOthers : public SharedOutput, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceWithOthers, NoRunHarmsAnotherOnesImage) {
    makeExistingOutput(folder, ExistingOutput::HardLink);
    const Bytes imageA = ffImage(0x40000, {{0x100, hexBytes("DEADBEEF")}});
    const Bytes imageB = ffImage(0x10000, {{0x200, hexBytes("CAFEF00D")}});
    folder.write("b.mot", "S1070200CAFEF00D31\n");
    FifoInput input(folder, "a.fifo");
    auto runA = std::make_unique<BackgroundRun>(folder, std::vector<std::string>{"--pid-file=pid"},
                                                std::vector<std::string>{"a.fifo", "out.bin", "/ROM=0,3FFFF", "/O"});
    pid_ = waitForPidFile(folder, "pid");
    input.write(GOOD_RECORD);
    ASSERT_TRUE(waitFor([this] { return pid_ > 0 && holdsOutputOpen(pid_, folder.path()); }));
    input.dropOwnReader();
    ASSERT_TRUE(input.waitUntilRead());

    std::unique_ptr<BackgroundRun> runB;
    switch (GetParam().meanwhile) {
    case Meanwhile::OtherRunFinishesAfterAFails:
    case Meanwhile::OtherRunFinishesAfterASucceeds: {
        runB = std::make_unique<BackgroundRun>(folder, std::vector<std::string>{"--pid-file=pidb"},
                                               std::vector<std::string>{"b.mot", "out.bin", "/ROM=0,FFFF", "/O"});
        const pid_t pidB = waitForPidFile(folder, "pidb");
        ASSERT_TRUE(waitFor([&] { return pidB > 0 && holdsOutputOpen(pidB, folder.path()); }));
        if (GetParam().meanwhile == Meanwhile::OtherRunFinishesAfterAFails) input.write(BAD_RECORD);
        break;
    }
    case Meanwhile::FileMovedOntoTheName:
        folder.write("theirs", "theirs");
        fs::rename(folder / "theirs", folder / "out.bin");
        break;
    }
    input.end();
    const ProcessResult& resultA = runA->finish();

    EXPECT_TRUE(resultA.exited && resultA.exitStatus == GetParam().statusA) << describeEnd(resultA);
    if (runB) {
        const ProcessResult& resultB = runB->finish();
        EXPECT_TRUE(endedWith(resultB, 0, text::windowLine(0, 0xFFFF, 0x10000) + text::completed()))
            << describeEnd(resultB);
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), imageB));
        EXPECT_TRUE(sameBytes(folder.read("other.bin"), imageB));
    } else {
        EXPECT_TRUE(endedWith(resultA, 1, text::windowLine(0, 0x3FFFF, 0x40000) + text::outputFailed()))
            << describeEnd(resultA);
        EXPECT_EQ(folder.read("out.bin"), "theirs");
        EXPECT_TRUE(sameBytes(folder.read("other.bin"), imageA));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, InPlaceWithOthers,
    ::testing::Values(InPlaceCase{"OtherRunFinishesAfterAFails", Meanwhile::OtherRunFinishesAfterAFails, 1},
                      InPlaceCase{"OtherRunFinishesAfterASucceeds", Meanwhile::OtherRunFinishesAfterASucceeds, 0},
                      InPlaceCase{"FileMovedOntoTheName", Meanwhile::FileMovedOntoTheName, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// The output swapped for a link to the input while the question waits.

struct SwapCase {
    const char* name;
    bool symbolic;
};

class SwapDuringTheQuestion : public ::testing::TestWithParam<SwapCase> {};

TEST_P(SwapDuringTheQuestion, IsRefusedAsTheSameFileAndTheInputStays) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", OLD_IMAGE);
    std::thread swapper([&folder] {
        // The question is on standard output before its key is read; the
        // answer comes some 300 ms after the start.
        waitFor([&folder] { return folder.has("console") && !folder.read("console").empty(); });
        fs::remove(folder / "out.bin");
        if (GetParam().symbolic) {
            fs::create_symlink("in.mot", folder / "out.bin");
        } else {
            fs::create_hard_link(folder / "in.mot", folder / "out.bin");
        }
    });
    const ProcessResult result = runHexflatUnder(folder, {"--stdout=console", "--late-stdin=y"}, {"in.mot", "out.bin"});
    swapper.join();

    EXPECT_TRUE(endedWith(result, 1, "")) << describeEnd(result);
    EXPECT_EQ(folder.read("console"), text::overwriteQuestion() + text::sameFile());
    EXPECT_EQ(folder.read("in.mot"), GOOD_RECORD);
}

INSTANTIATE_TEST_SUITE_P(Links, SwapDuringTheQuestion,
                         ::testing::Values(SwapCase{"HardLink", false}, SwapCase{"SymbolicLink", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The last message to a console pipe that is closed.

TEST(ClosedConsoleAtTheEnd, LeavesTheFinishedImage) {
    SKIP_FOR_WINDOWS_PROGRAM("SIGPIPE: a write to a pipe nobody reads fails instead");
    for (const bool outputThere : {false, true}) {
        TempFolder folder;
        folder.write("in.mot", GOOD_RECORD);
        if (outputThere) folder.write("out.bin", OLD_IMAGE);

        const ProcessResult result = runHexflatUnder(folder, {"--broken-stdout"}, {"in.mot", "out.bin", "/O"});

        EXPECT_FALSE(result.exited) << describeEnd(result);
        EXPECT_EQ(result.termSignal, SIGPIPE) << describeEnd(result);
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE)) << (outputThere ? "replaced" : "created");
    }
}

// ---------------------------------------------------------------------------
// Too little memory for the image: `ulimit -v`.

TEST(OutOfMemory, EndsWithItsMessageAndTouchesNoFile) {
    SKIP_FOR_WINDOWS_PROGRAM("an address-space limit (RLIMIT_AS)");
    constexpr const char* LIMIT = "--memory-limit=20480000";
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    const ProcessResult small = runHexflatUnder(folder, {LIMIT}, {"in.mot", "small.bin", "/ROM=0,F", "/O"});
    if (!small.exited || small.exitStatus != 0) {
        GTEST_SKIP() << "the program does not start under the limit here (a sanitizer build reserves far more "
                        "address space): "
                     << describeEnd(small);
    }
    folder.write("out.bin", OLD_IMAGE);

    for (const char* output : {"new.bin", "out.bin"}) {
        const ProcessResult result = runHexflatUnder(folder, {LIMIT}, {"in.mot", output, "/ROM=0,FFFFFE"});
        EXPECT_TRUE(endedWith(result, 1, text::windowLine(0, 0xFFFFFE, 0xFFFFFF) + text::outOfMemory()))
            << output << ": " << describeEnd(result);
    }
    EXPECT_FALSE(folder.has("new.bin"));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

} // namespace
} // namespace e2e
