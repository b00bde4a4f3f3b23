// The run ended by a signal before its image is complete (Ctrl-C, Ctrl-\\, a
// build system's SIGTERM, a closed terminal's SIGHUP, a console pipe nobody
// reads, a timer, a CPU limit, a user's signal): no incomplete image is left
// that looks like a complete one, and an output that was there before the
// run is left as it was.
//
// The input is a FIFO the test feeds, so the run is caught mid-way for sure:
// the output is open, one record was read, and hexflat waits for the next
// line when the signal comes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ending_signals.hpp"
#include "expected_console.hpp"
#include "fault_launch.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;
namespace fs = std::filesystem;

constexpr std::uintmax_t WINDOW_SIZE = 0x100000;
const std::vector<std::string> ARGUMENTS{"in.fifo", "out.bin", "/ROM=0,FFFFF", "/O"};

// Feeds the FIFO from a thread: the first record, then, once hexflat has the
// output open and has read the record, the signal; then the end of the input.
class Feeder {
public:
    Feeder(const TempFolder& folder, int signalNumber)
        : thread_([&folder, signalNumber, this] { feed(folder, signalNumber); }) {}
    ~Feeder() { finish(); }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    // Once the feeding has ended: the run may end by the signal before the
    // thread that sent it has noted so.
    bool signalSent() {
        finish();
        return sent_;
    }

private:
    void feed(const TempFolder& folder, int signalNumber) {
        // Opened without blocking, so a run that never opens it cannot hang the test.
        int fd = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((fd = ::open((folder / "in.fifo").c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd < 0) return;
        const pid_t pid = waitForPidFile(folder, "pid");
        if (::write(fd, GOOD_RECORD.data(), GOOD_RECORD.size()) == static_cast<ssize_t>(GOOD_RECORD.size()) &&
            pid > 0 && caughtMidRun(folder, pid, fd, deadline)) {
            sent_ = ::kill(pid, signalNumber) == 0;
            if (sent_) awaitItsEffect(pid, signalNumber, deadline);
        }
        ::close(fd); // the end of the input, for a run that goes on
    }

    // The input ends only once the signal has done what it does: an ignored
    // one is dropped as it is sent; any other has ended the process, which
    // stays a zombie until the run's waiter takes it.
    static void awaitItsEffect(pid_t pid, int signalNumber, std::chrono::steady_clock::time_point deadline) {
        if (ignores(pid, signalNumber)) return;
        while (!hasEnded(pid) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    static bool ignores(pid_t pid, int signalNumber) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigIgn:", 0) == 0) {
                return (std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1) & 1U) != 0;
            }
        }
        return false;
    }

    static bool hasEnded(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const std::size_t state = line.rfind(')') + 2;
        return state >= line.size() || line[state] == 'Z' || line[state] == 'X';
    }

    // The output open and the record taken from the FIFO.
    static bool caughtMidRun(const TempFolder& folder, pid_t pid, int fifo,
                             std::chrono::steady_clock::time_point deadline) {
        while (std::chrono::steady_clock::now() < deadline) {
            int unread = -1;
            if (holdsOutputOpen(pid, folder.path()) && ::ioctl(fifo, FIONREAD, &unread) == 0 && unread == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    void finish() {
        if (thread_.joinable()) thread_.join();
    }

    bool sent_ = false;
    std::thread thread_;
};

// Runs on a FIFO input that the test feeds and signals mid-run.
class SignalledRun {
protected:
    // Runs hexflat with the arguments and sends it the signal mid-run; the
    // run must end by that very signal.
    void runAndSignal(int signalNumber, const std::vector<std::string>& arguments,
                      const StandardInput& input = StandardInput::devNull()) {
        ASSERT_EQ(::mkfifo((folder / "in.fifo").c_str(), 0644), 0);
        ProcessResult result;
        bool sent = false;
        {
            Feeder feeder(folder, signalNumber);
            result = runHexflatUnder(folder, {"--pid-file=pid"}, arguments, input);
            sent = feeder.signalSent();
        }
        ASSERT_TRUE(sent) << "the run was not caught with its output open: " << describeEnd(result);
        EXPECT_FALSE(result.exited) << describeEnd(result);
        EXPECT_EQ(result.termSignal, signalNumber) << describeEnd(result);
        EXPECT_EQ(result.out.find(text::completed()), Bytes::npos);
        EXPECT_EQ(result.err, "");
    }
    TempFolder folder;
};

class SignalDuringConversion : public SignalledRun, public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SKIP_FOR_WINDOWS_PROGRAM("POSIX signals (windows_console_test.cpp ends a run's process)"); }
};

TEST_P(SignalDuringConversion, EndsTheRunAndRemovesTheIncompleteImage) {
    runAndSignal(GetParam(), ARGUMENTS);
    EXPECT_FALSE(folder.has("out.bin"));
}

TEST_P(SignalDuringConversion, LeavesAnExistingOutputAsItWas) {
    makeExistingOutput(folder, ExistingOutput::Plain);
    runAndSignal(GetParam(), ARGUMENTS);
    EXPECT_TRUE(keptAsItWas(folder, ExistingOutput::Plain));
}

TEST_P(SignalDuringConversion, ThatWasIgnoredWhenTheRunBeganStaysIgnored) {
    ASSERT_EQ(::mkfifo((folder / "in.fifo").c_str(), 0644), 0);
    ProcessResult result;
    {
        Feeder feeder(folder, GetParam());
        result = runHexflatUnder(folder, {"--pid-file=pid", "--ignore=" + std::to_string(GetParam())}, ARGUMENTS);
    }
    EXPECT_TRUE(endedWith(result, 0, text::windowLine(0, 0xFFFFF, 0x100000) + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(WINDOW_SIZE, {{0x100, hexBytes("DEADBEEF")}})));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringConversion, ::testing::ValuesIn(everyEndingSignal()),
                         [](const auto& info) { return endingSignalName(info.param); });

// SIGTERM while the FIFO input is still open, with an output of each kind
// that was there, replaced after the question (true) or with /O.
class TermWithAnExistingOutput : public SignalledRun,
                                 public ::testing::TestWithParam<std::tuple<ExistingOutput, bool>> {
protected:
    void SetUp() override { SKIP_FOR_WINDOWS_PROGRAM("POSIX signals (windows_console_test.cpp ends a run's process)"); }
};

TEST_P(TermWithAnExistingOutput, LeavesItByteForByteAsItWas) {
    const auto [kind, afterYes] = GetParam();
    makeExistingOutput(folder, kind);
    std::vector<std::string> arguments = ARGUMENTS;
    if (afterYes) arguments.pop_back();

    runAndSignal(SIGTERM, arguments, StandardInput::pipe(afterYes ? "y" : ""));

    EXPECT_TRUE(keptAsItWas(folder, kind));
}

INSTANTIATE_TEST_SUITE_P(Outputs, TermWithAnExistingOutput,
                         ::testing::Combine(::testing::Values(ExistingOutput::Plain, ExistingOutput::SymbolicLink,
                                                              ExistingOutput::HardLink),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(nameOf(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "AfterYes" : "WithSlashO");
                         });

// The output before a run: none, or one of the kinds of makeExistingOutput.
struct HeldFaultCase {
    const char* name;
    bool exists;
    ExistingOutput kind;
};

class FaultInAHeldSection : public ::testing::TestWithParam<HeldFaultCase> {
protected:
    void SetUp() override { SKIP_FOR_WINDOWS_PROGRAM("POSIX signals or a library preloaded into the program"); }
};

// A fault of the processor (a step's bug) while the ending signals are held,
// at the end of each held section in turn: it ends the process as SIGSEGV
// does, and the handler undoes the run's steps first, so that the output
// holds the old image or the new one and nothing the run made is left beside
// it. Held with the rest, the fault would end the process without the handler.
TEST_P(FaultInAHeldSection, EndsTheProcessAfterTheHandlerHasUndoneTheSteps) {
    constexpr int MOST_SECTIONS = 30;
    int section = 1;
    for (; section <= MOST_SECTIONS; ++section) {
        SCOPED_TRACE("the fault in held section " + std::to_string(section));
        TempFolder folder;
        folder.write("in.mot", GOOD_RECORD);
        if (GetParam().exists) makeExistingOutput(folder, GetParam().kind);
        // Besides the output, whether the new image took its name or not.
        auto entriesBeside = [&folder] {
            std::set<std::string> entries = folderEntries(folder);
            entries.erase("out.bin");
            return entries;
        };
        const std::set<std::string> before = entriesBeside();

        const ProcessResult result =
            runHexflatUnder(folder, {"--fault-in-held=" + std::to_string(section)}, {"in.mot", "out.bin", "/O"});

        if (result.exited && result.exitStatus == 0) break; // no such section: the run went through
        EXPECT_FALSE(result.exited) << describeEnd(result);
        EXPECT_EQ(result.termSignal, SIGSEGV) << describeEnd(result);
        EXPECT_EQ(entriesBeside(), before);
        if (!folder.has("out.bin")) {
            EXPECT_FALSE(GetParam().exists) << "the output is gone";
        } else if (folder.read("out.bin") != GOOD_IMAGE) {
            EXPECT_TRUE(GetParam().exists && keptAsItWas(folder, GetParam().kind));
        }
    }
    EXPECT_GT(section, 1) << "the run held no signal";
    EXPECT_LE(section, MOST_SECTIONS) << "the run never went through";
}

INSTANTIATE_TEST_SUITE_P(Outputs, FaultInAHeldSection,
                         ::testing::Values(HeldFaultCase{"Created", false, ExistingOutput::Plain},
                                           HeldFaultCase{"Replaced", true, ExistingOutput::Plain},
                                           HeldFaultCase{"WrittenInPlace", true, ExistingOutput::HardLink}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reports for every record outside the window fill the console's buffer, and
// writing it to a pipe nobody reads raises SIGPIPE in the middle of the run.
TEST(BrokenConsole, SigpipeMidRunRemovesTheIncompleteImage) {
    SKIP_FOR_WINDOWS_PROGRAM("SIGPIPE: a write to a pipe nobody reads fails instead");
    TempFolder folder;
    std::string input;
    for (int i = 0; i < 1000; ++i) input += "S1050010ABCD72\n"; // below the window
    folder.write("in.mot", input);

    ProcessResult result = runHexflatUnder(folder, {"--broken-stdout"}, {"in.mot", "out.bin", "/ROM=100,1FF"});

    EXPECT_FALSE(result.exited) << describeEnd(result);
    EXPECT_EQ(result.termSignal, SIGPIPE) << describeEnd(result);
    EXPECT_FALSE(folder.has("out.bin"));
}

} // namespace
} // namespace e2e
