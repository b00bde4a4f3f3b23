// A disk that fills up part-way through the image, made with a file size
// limit on the run (RLIMIT_FSIZE, SIGXFSZ left at its default: hexflat itself
// must keep the signal from ending it). Every write past the limit fails as on
// a full disk, after the bytes before it were written. And /dev/full, where
// every write fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

const std::string RECORDS = "S1070100DEADBEEFBF\nS1051FFE0102DA\n";

struct LimitCase {
    const char* name;
    unsigned long long limit; // bytes the output may reach
};

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, EndsWithTheOutputErrorAndLeavesNoPartOfTheImage) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", RECORDS);

    ProcessResult result =
        runHexflatUnder(folder, {"--file-size-limit=" + std::to_string(GetParam().limit)}, {"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_FALSE(folder.has("out.bin"));
}

TEST_P(FileSizeLimit, RemovesTheOutputItWasToldToReplace) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", RECORDS);
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=" + std::to_string(GetParam().limit)},
                                           {"in.mot", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::outputFailed())) << describeEnd(result);
    EXPECT_FALSE(folder.has("out.bin"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    ::testing::Values(LimitCase{"NothingFits", 0},
                      LimitCase{"FullAfterOneWriteBuffer", 0x10000},
                      LimitCase{"FullInTheMiddleOfAWrite", 100000},
                      LimitCase{"OneByteShortOfTheWindow", 0x1FFFF}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(FileSizeLimit, ExactlyTheWindowSizeIsEnough) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", RECORDS);

    ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=131072"}, {"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed())) << describeEnd(result);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"),
                          ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x1FFE, hexBytes("0102")}})));
}

// A device that is always full: every write fails.
struct FullDiskCase {
    const char* name;
    std::vector<std::string> options;
    StandardInput input;
    Bytes console;
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, EndsWithTheOutputErrorNeverWithTheCompletionText) {
    SKIP_FOR_WINDOWS_PROGRAM("/dev/full, a device that is always full");
    if (!fs::is_character_file("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    std::vector<std::string> arguments{"in.mot", "/dev/full"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());

    ProcessResult result = folder.run(arguments, GetParam().input);

    EXPECT_TRUE(endedWith(result, 1, GetParam().console));
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "the device must never be removed";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outputs, FullDisk,
    ::testing::Values(
        FullDiskCase{"DefaultWindowWithSlashO", {"/O"}, StandardInput::devNull(),
                     text::outputFailed()},
        // A device receives the image when the input ends, so the record
        // outside the window is reported before the write fails.
        FullDiskCase{"SixteenByteWindow", {"/O", "/ROM=0,F"}, StandardInput::devNull(),
                     text::windowLine(0, 0xF, 0x10) + text::addressOver(0x100) + text::outputFailed()},
        FullDiskCase{"AfterTheQuestion", {}, StandardInput::pipe("y"),
                     text::overwriteQuestion() + text::outputFailed()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace e2e
