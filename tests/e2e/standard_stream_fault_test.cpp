// Standard descriptors as a caller may leave them: standard output or the
// error stream closed (a descriptor the image must not take over), and
// standard input left non-blocking by another program.

#include <gtest/gtest.h>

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

// A window line and a report are printed, and both would land in the image if
// it had been given descriptor 1.
const std::string RECORDS = "S1070100DEADBEEFBF\nS1050010ABCD72\n";
const std::vector<std::string> ARGUMENTS{"in.mot", "out.bin", "/ROM=100,100FF"};

struct ClosedCase {
    const char* name;
    std::vector<std::string> options;
};

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptors, LeaveTheImageExact) {
    TempFolder folder;
    folder.write("in.mot", RECORDS);

    ProcessResult result = runHexflatUnder(folder, GetParam().options, ARGUMENTS);

    EXPECT_TRUE(endedWith(result, 0, "")) << describeEnd(result);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x10000, {{0, hexBytes("DEADBEEF")}})));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Descriptors, ClosedDescriptors,
    ::testing::Values(ClosedCase{"StandardOutput", {"--close=1"}},
                      ClosedCase{"StandardOutputAndError", {"--close=1", "--close=2"}},
                      ClosedCase{"AllThree", {"--close=0", "--close=1", "--close=2"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The answer comes a moment after the question, on a standard input in
// non-blocking mode: hexflat waits for it as it would on a blocking one.
TEST(NonBlockingStandardInput, TheAnswerThatComesLateIsTaken) {
    TempFolder folder;
    folder.write("in.mot", "S1070100DEADBEEFBF\n");
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = runHexflatUnder(folder, {"--late-stdin=y"}, {"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::overwriteQuestion() + text::completed())) << describeEnd(result);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}})));
}

} // namespace
} // namespace e2e
