// A disk that fills up part-way through the image, made with a file size
// limit on the run (RLIMIT_FSIZE, SIGXFSZ left at its default: hexflat itself
// must keep the signal from ending it). Every write past the limit fails as on
// a full disk, after the bytes before it were written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "expected_console.hpp"
#include "fault_launch.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

const std::string RECORDS = "S1070100DEADBEEFBF\nS1051FFE0102DA\n";
const Bytes OLD_IMAGE = "old image";

struct LimitCase {
    const char* name;
    unsigned long long limit; // bytes the output may reach
};

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FileSizeLimit, EndsWithTheOutputErrorAndLeavesNoPartOfTheImage) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", RECORDS);

    ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=" + std::to_string(GetParam().limit)},
                                           {"in.mot", "out.bin"});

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

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    ::testing::Values(LimitCase{"NothingFits", 0},
                      LimitCase{"FullAfterOneWriteBuffer", 0x10000},
                      LimitCase{"FullInTheMiddleOfAWrite", 100000},
                      LimitCase{"OneByteShortOfTheWindow", 0x1FFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileSizeLimit, ExactlyTheWindowSizeIsEnough) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", RECORDS);

    ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=131072"}, {"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed())) << describeEnd(result);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"),
                          ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x1FFE, hexBytes("0102")}})));
}

}  // namespace
}  // namespace e2e
