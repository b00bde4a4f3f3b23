// Outputs the run cannot or must not write: a folder that does not exist, a
// folder itself, a folder the user may not write to, a FIFO nobody reads or
// one that is read, the very file that standard output is redirected to, and
// the input file itself.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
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

TEST(OutputFolder, ThatDoesNotExistIsNotCreatedAndNothingIsAsked) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);

    ProcessResult result = folder.run({"in.mot", "nowhere/out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"in.mot"});
}

// A named command line, for the tables of this file.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
};

class OutputNamedAsAFolder : public ::testing::TestWithParam<ArgumentsCase> {};

// Nothing can be replaced there: the output error comes before the question.
TEST_P(OutputNamedAsAFolder, IsRefusedBeforeTheQuestionAndStaysAsItWas) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    fs::create_directory(folder / "sub");
    fs::create_directory_symlink("sub", folder / "link");

    ProcessResult result = folder.run(GetParam().arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_TRUE(fs::is_directory(folder / "sub"));
    EXPECT_TRUE(fs::is_empty(folder / "sub"));
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNamedAsAFolder,
    ::testing::Values(ArgumentsCase{"Folder", {"in.mot", "sub"}},
                      ArgumentsCase{"FolderWithSlashO", {"in.mot", "sub", "/O"}},
                      ArgumentsCase{"TrailingSlash", {"in.mot", "sub/"}},
                      ArgumentsCase{"LinkToAFolder", {"in.mot", "link"}},
                      ArgumentsCase{"CurrentFolder", {"in.mot", "."}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A folder owned by root that user NOBODY may read but not write.
class LockedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = whyNotAsNobody(folder);
        if (!reason.empty()) GTEST_SKIP() << reason;
        folder.write("in.mot", GOOD_RECORD + "S1070200DEADBEEF00\n"); // the second record fails
        fs::permissions(folder / "in.mot", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                               fs::perms::others_read);
        fs::create_directory(folder / "locked");
        fs::permissions(folder / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
    }
    ProcessResult runAsNobody(const std::vector<std::string>& arguments,
                              const StandardInput& input = StandardInput::devNull()) {
        return runHexflatUnder(folder, {"--user=" + std::to_string(NOBODY)}, arguments, input);
    }
    TempFolder folder;
};

TEST_F(LockedFolder, ANewOutputCannotBeCreatedInIt) {
    folder.write("in.mot", GOOD_RECORD);

    ProcessResult result = runAsNobody({"in.mot", "locked/out.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
    EXPECT_TRUE(folderEntries(folder / "locked").empty());
}

TEST_F(LockedFolder, AnExistingWritableOutputIsReplaced) {
    folder.write("in.mot", GOOD_RECORD);
    folder.write("locked/out.bin", OLD_IMAGE);
    fs::permissions(folder / "locked/out.bin",
                    fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);

    ProcessResult result = runAsNobody({"in.mot", "locked/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("locked/out.bin"), GOOD_IMAGE));
}

// An existing output is left as it was by a run that fails before the image
// is complete, also where its folder is locked.
TEST_F(LockedFolder, AFailedRunLeavesAnExistingOutputAsItWas) {
    folder.write("locked/out.bin", OLD_IMAGE);
    fs::permissions(folder / "locked/out.bin",
                    fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);

    ProcessResult result = runAsNobody({"in.mot", "locked/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::checksumError(0xFCBE, 0x0000)));
    EXPECT_EQ(folder.read("locked/out.bin"), OLD_IMAGE);
}

// An output in a folder that user NOBODY may not even search: nothing can be
// told about the name. Windows answers that the access is denied, which
// means that something is there: it asks first. POSIX answers as for a
// missing name. Either way the output cannot be made.
struct UnsearchableCase {
    const char* name;
    std::vector<std::string> arguments;
    Bytes answer;
    bool askedOnWindows;
};

class OutputInAnUnsearchableFolder : public LockedFolder, public ::testing::WithParamInterface<UnsearchableCase> {};

TEST_P(OutputInAnUnsearchableFolder, IsAskedAboutOrRefusedAsTheSystemSays) {
    folder.write("in.mot", GOOD_RECORD);
    fs::create_directory(folder / "closed");
    fs::permissions(folder / "closed", fs::perms::owner_all);

    ProcessResult result = runAsNobody(GetParam().arguments, StandardInput::pipe(GetParam().answer));

    const bool asked = GetParam().askedOnWindows && testsWindowsProgram();
    EXPECT_TRUE(endedWith(result, 1, (asked ? text::overwriteQuestion() : "") + text::outputFailed()));
    EXPECT_TRUE(folderEntries(folder / "closed").empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Runs, OutputInAnUnsearchableFolder,
    ::testing::Values(UnsearchableCase{"AnsweredYes", {"in.mot", "closed/out.bin"}, "y", true},
                      UnsearchableCase{"WithSlashO", {"in.mot", "closed/out.bin", "/O"}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct FifoCase {
    const char* name;
    std::vector<std::string> arguments;
    StandardInput input;
    Bytes console;
};

class FifoWithoutReader : public ::testing::TestWithParam<FifoCase> {};

// Nobody reads the FIFO: the run must not wait for a reader forever.
TEST_P(FifoWithoutReader, IsRefusedAtOnceAndStaysAFifo) {
    SKIP_FOR_WINDOWS_PROGRAM("named pipe in the file system (mkfifo)");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    ASSERT_EQ(::mkfifo((folder / "out.bin").c_str(), 0644), 0);

    ProcessResult result = folder.run(GetParam().arguments, GetParam().input, std::chrono::seconds(5));

    EXPECT_TRUE(endedWith(result, 1, GetParam().console)) << describeEnd(result);
    EXPECT_TRUE(fs::is_fifo(folder / "out.bin"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, FifoWithoutReader,
    ::testing::Values(FifoCase{"WithSlashO", {"in.mot", "out.bin", "/O"}, StandardInput::devNull(),
                               text::outputFailed()},
                      FifoCase{"AfterYes", {"in.mot", "out.bin"}, StandardInput::pipe("y"),
                               text::overwriteQuestion() + text::outputFailed()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// hexflat in.mot out.bin > out.bin: every text would be written into the image.
TEST(OutputIsStandardOutput, IsRefusedBeforeAnythingIsWrittenToIt) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);

    ProcessResult result = runHexflatUnder(folder, {"--stdout=out.bin"}, {"in.mot", "out.bin", "/O", "/ROM=100,1FF"});

    EXPECT_TRUE(endedWith(result, 1, "")) << describeEnd(result);
    EXPECT_EQ(folder.read("out.bin"), text::windowLine(0x100, 0x1FF, 0x100) + text::outputFailed());
}

// hexflat in.mot /dev/stdout | ...: the image and the texts would share the pipe.
TEST(OutputIsStandardOutput, APipeIsRefusedToo) {
    SKIP_FOR_WINDOWS_PROGRAM("/dev/stdout, a name for where standard output goes");
    TempFolder folder;
    folder.write("in.mot", "");

    ProcessResult result = folder.run({"in.mot", "/dev/stdout", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
}

TEST(OutputIsStandardOutput, DevNullForBothChecksTheRecordsOnly) {
    SKIP_FOR_WINDOWS_PROGRAM("/dev/null as a file name (NUL is a device name there)");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);

    ProcessResult result = runHexflatUnder(folder, {"--stdout=/dev/null"}, {"in.mot", "/dev/null", "/O"});

    EXPECT_TRUE(endedWith(result, 0, "")) << describeEnd(result);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Drains a named pipe on a thread of its own while hexflat writes into it.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo) {
        fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            thread_ = std::thread([this] { drain(); });
        }
    }
    ~FifoReader() { finish(); }

    // Call once the writer has ended; returns everything read.
    Bytes finish() {
        writerDone_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        return received_;
    }
    bool opened() const { return fd_ >= 0; }

private:
    void drain() {
        const auto deadline = std::chrono::steady_clock::now() + DEFAULT_RUN_LIMIT;
        char buffer[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            poll(&ready, 1, 10);
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                received_.append(buffer, static_cast<std::size_t>(got));
            } else if (writerDone_) {
                return;
            }
        }
    }

    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> writerDone_{false};
    Bytes received_;
};

TEST(FifoOutput, ReceivesTheWholeImageRecordsIncluded) {
    SKIP_FOR_WINDOWS_PROGRAM("named pipe in the file system (mkfifo)");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD + "S1050200ABCD80\n");
    ASSERT_EQ(mkfifo((folder / "out.fifo").c_str(), 0600), 0);
    FifoReader reader(folder / "out.fifo");
    ASSERT_TRUE(reader.opened());

    ProcessResult result = folder.run({"in.mot", "out.fifo", "/O"});
    const Bytes received = reader.finish();

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(received, ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x200, hexBytes("ABCD")}})));
}

// Nothing goes into the pipe before the whole input has been read.
TEST(FifoOutput, ReceivesNothingAndIsNeverRemovedWhenTheRunFails) {
    SKIP_FOR_WINDOWS_PROGRAM("named pipe in the file system (mkfifo)");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD + "S1030100FB\n");
    ASSERT_EQ(mkfifo((folder / "out.fifo").c_str(), 0600), 0);
    FifoReader reader(folder / "out.fifo");
    ASSERT_TRUE(reader.opened());

    ProcessResult result = folder.run({"in.mot", "out.fifo", "/O"});
    const Bytes received = reader.finish();

    EXPECT_TRUE(endedWith(result, 1, text::lineSizeError(0)));
    EXPECT_EQ(received, "");
    EXPECT_TRUE(fs::is_fifo(folder / "out.fifo"));
}

// An output that is the input file itself

class OutputIsTheInput : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(OutputIsTheInput, IsRefusedBeforeTheQuestionAndNothingIsTouched) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    fs::create_directory(folder / "sub");
    fs::create_symlink("in.mot", folder / "link.mot");
    fs::create_hard_link(folder / "in.mot", folder / "hard.mot");
    const auto before = folderEntries(folder);

    ProcessResult result = folder.run(GetParam().arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::sameFile()));
    EXPECT_EQ(folder.read("in.mot"), GOOD_RECORD);
    EXPECT_EQ(folderEntries(folder), before);
    EXPECT_TRUE(fs::is_symlink(folder / "link.mot"));
    EXPECT_EQ(fs::hard_link_count(folder / "in.mot"), 2u);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputIsTheInput,
    ::testing::Values(
        ArgumentsCase{"SamePath", {"in.mot", "in.mot"}},
        ArgumentsCase{"SamePathWithSlashO", {"in.mot", "in.mot", "/O"}},
        ArgumentsCase{"OtherSpelling", {"in.mot", "./in.mot"}},
        ArgumentsCase{"ThroughAFolderAndBack", {"in.mot", "sub/../in.mot", "/O"}},
        ArgumentsCase{"OutputIsASymbolicLinkToTheInput", {"in.mot", "link.mot"}},
        ArgumentsCase{"InputIsASymbolicLinkToTheOutput", {"link.mot", "in.mot", "/O"}},
        ArgumentsCase{"HardLink", {"in.mot", "hard.mot"}},
        ArgumentsCase{"HardLinkWithSlashO", {"hard.mot", "in.mot", "/O"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace e2e
