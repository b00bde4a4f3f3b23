// The run ended by a signal while the image is being built (Ctrl-C, a build
// system's SIGTERM, a closed terminal's SIGHUP, a console pipe nobody reads):
// no incomplete image is left that looks like a complete one.
//
// Where the image's folder forbids removing it, it is cut to zero bytes.
//
// The input is a FIFO the test feeds, so the run is caught mid-way for sure:
// the image has been created and filled, one record was read, and hexflat
// waits for the next line when the signal comes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expected_console.hpp"
#include "fault_launch.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t WINDOW_SIZE = 0x100000;
const std::vector<std::string> ARGUMENTS{"in.fifo", "out.bin", "/ROM=0,FFFFF", "/O"};

// Feeds the FIFO from a thread: the first record, then, once the image has
// its full size, the signal; then the end of the input.
class Feeder {
public:
    Feeder(const TempFolder& folder, int signalNumber, std::string output = "out.bin")
        : output_(std::move(output)), thread_([&folder, signalNumber, this] { feed(folder, signalNumber); }) {}
    ~Feeder() { thread_.join(); }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

    bool signalSent() const { return sent_; }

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
        if (::write(fd, GOOD_RECORD.data(), GOOD_RECORD.size()) == static_cast<ssize_t>(GOOD_RECORD.size()) &&
            waitForFileSize(folder, output_, WINDOW_SIZE)) {
            const pid_t pid = waitForPidFile(folder, "pid");
            sent_ = pid > 0 && ::kill(pid, signalNumber) == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::close(fd); // the end of the input, for a run that goes on
    }

    const std::string output_;
    bool sent_ = false;
    std::thread thread_;
};

class SignalDuringConversion : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("POSIX signals (windows_console_test.cpp ends a run's process)");
        ASSERT_EQ(::mkfifo((folder / "in.fifo").c_str(), 0644), 0);
    }
    TempFolder folder;
};

TEST_P(SignalDuringConversion, EndsTheRunAndRemovesTheIncompleteImage) {
    ProcessResult result;
    bool sent = false;
    {
        Feeder feeder(folder, GetParam());
        result = runHexflatUnder(folder, {"--pid-file=pid"}, ARGUMENTS);
        sent = feeder.signalSent();
    }
    ASSERT_TRUE(sent) << "the run was not caught with its image filled: " << describeEnd(result);
    EXPECT_FALSE(result.exited) << describeEnd(result);
    EXPECT_EQ(result.termSignal, GetParam()) << describeEnd(result);
    EXPECT_EQ(result.out.find(text::completed()), Bytes::npos);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(folder.has("out.bin"));
}

TEST_P(SignalDuringConversion, ThatWasIgnoredWhenTheRunBeganStaysIgnored) {
    ProcessResult result;
    {
        Feeder feeder(folder, GetParam());
        result = runHexflatUnder(folder, {"--pid-file=pid", "--ignore=" + std::to_string(GetParam())}, ARGUMENTS);
    }
    EXPECT_TRUE(endedWith(result, 0, text::windowLine(0, 0xFFFFF, 0x100000) + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(WINDOW_SIZE, {{0x100, hexBytes("DEADBEEF")}})));
}

// The image sits in a folder that user NOBODY may not write to, so the
// signal cannot remove it: it is cut to zero bytes, never left full-size.
TEST_P(SignalDuringConversion, CutsAnImageThatCannotBeRemovedToNothing) {
    const std::string reason = whyNotAsNobody(folder);
    if (!reason.empty()) GTEST_SKIP() << reason;
    fs::create_directory(folder / "locked");
    fs::permissions(folder / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
    folder.write("locked/out.bin", OLD_IMAGE);
    fs::permissions(folder / "locked/out.bin", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                   fs::perms::group_write | fs::perms::others_read |
                                                   fs::perms::others_write);
    ProcessResult result;
    bool sent = false;
    {
        Feeder feeder(folder, GetParam(), "locked/out.bin");
        result = runHexflatUnder(folder, {"--pid-file=pid", "--user=" + std::to_string(NOBODY)},
                                 {"in.fifo", "locked/out.bin", "/ROM=0,FFFFF", "/O"});
        sent = feeder.signalSent();
    }
    ASSERT_TRUE(sent) << "the run was not caught with its image filled: " << describeEnd(result);
    EXPECT_EQ(result.termSignal, GetParam()) << describeEnd(result);
    ASSERT_TRUE(folder.has("locked/out.bin"));
    EXPECT_EQ(fs::file_size(folder / "locked/out.bin"), 0U);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringConversion, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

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
