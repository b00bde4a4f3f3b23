// Outputs the run cannot or must not write: a folder that does not exist, a
// folder the user may not write to, a FIFO nobody reads, and the very file
// that standard output is redirected to.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "expected_console.hpp"
#include "fault_launch.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

const std::string GOOD_RECORD = "S1070100DEADBEEFBF\n";
const Bytes OLD_IMAGE = "old image";

std::set<std::string> folderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(OutputFolder, ThatDoesNotExistIsNotCreatedAndNothingIsAsked) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);

    ProcessResult result = folder.run({"in.mot", "nowhere/out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
    EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"in.mot"});
}

// A folder owned by root that user NOBODY may read but not write.
class LockedFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string reason = whyNotAsNobody(folder);
        if (!reason.empty()) GTEST_SKIP() << reason;
        folder.write("in.mot", GOOD_RECORD + "S1070200DEADBEEF00\n"); // the second record fails
        fs::permissions(folder / "in.mot", fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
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
    fs::permissions(folder / "locked/out.bin", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                   ~fs::perms::others_exec);

    ProcessResult result = runAsNobody({"in.mot", "locked/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("locked/out.bin"), ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}})));
}

// The failed image cannot be removed from the folder: it is cut to nothing,
// so no file that looks like a complete image stays behind.
TEST_F(LockedFolder, AFailedImageThatCannotBeRemovedIsLeftEmpty) {
    folder.write("locked/out.bin", OLD_IMAGE);
    fs::permissions(folder / "locked/out.bin", fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                                   ~fs::perms::others_exec);

    ProcessResult result = runAsNobody({"in.mot", "locked/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::checksumError(0xFCBE, 0x0000)));
    EXPECT_EQ(folder.read("locked/out.bin"), "");
}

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

INSTANTIATE_TEST_SUITE_P(
    Answers, FifoWithoutReader,
    ::testing::Values(FifoCase{"WithSlashO", {"in.mot", "out.bin", "/O"}, StandardInput::devNull(),
                               text::outputFailed()},
                      FifoCase{"AfterYes", {"in.mot", "out.bin"}, StandardInput::pipe("y"),
                               text::overwriteQuestion() + text::outputFailed()}),
    [](const auto& info) { return std::string(info.param.name); });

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

}  // namespace
}  // namespace e2e
