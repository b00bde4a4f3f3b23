// Inputs no S-record tool writes: one that fails while it is read, a folder,
// lines of megabytes without a line feed, binary garbage, nothing but
// carriage returns, and records at the very top of the address space.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"
#include "srecord_builder.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

TEST(InputReadError, EndsTheRunAndLeavesNoImage) {
    if (!fs::exists(FAILING_INPUT)) GTEST_SKIP() << "no " << FAILING_INPUT;
    TempFolder folder;

    ProcessResult result = folder.run({FAILING_INPUT, "out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::inputUnreadable()));
    EXPECT_FALSE(folder.has("out.bin"));
}

TEST(InputReadError, DeclinedTheOutputStaysAsItWas) {
    if (!fs::exists(FAILING_INPUT)) GTEST_SKIP() << "no " << FAILING_INPUT;
    TempFolder folder;
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = folder.run({FAILING_INPUT, "out.bin"}, StandardInput::pipe("n"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::declined()));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// Deterministic bytes of every value but "S", so that no line can be a record.
Bytes garbage(std::size_t size) {
    Bytes bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
        if (c == 'S') c = 's';
    }
    return bytes;
}

struct StrangeInputCase {
    const char* name;
    Bytes input;
    Bytes image;
};

class StrangeInput : public ::testing::TestWithParam<StrangeInputCase> {};

TEST_P(StrangeInput, ConvertsWhatItHoldsAndNothingElse) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GetParam().image));
}

const std::size_t MEGABYTES = 4 << 20;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Inputs, StrangeInput,
    ::testing::Values(
        StrangeInputCase{"MegabytesOfDigitsWithoutALineFeed",
                         GOOD_RECORD + [] {
                             Bytes digits;
                             while (digits.size() < MEGABYTES) digits += "0123456789ABCDEF";
                             return digits;
                         }(),
                         GOOD_IMAGE},
        StrangeInputCase{"MegabytesOfOneLetterThenARecord", Bytes(MEGABYTES, 'S') + "\n" + GOOD_RECORD,
                         GOOD_IMAGE},
        StrangeInputCase{"BinaryGarbage", garbage(1 << 20), ffImage(0x20000)},
        StrangeInputCase{"BinaryGarbageThenARecord", garbage(1 << 20) + "\n" + GOOD_RECORD, GOOD_IMAGE},
        StrangeInputCase{"OnlyCarriageReturns", Bytes(1 << 20, '\r'), ffImage(0x20000)},
        StrangeInputCase{"CarriageReturnsAroundARecord",
                         Bytes(100000, '\r') + "S1070100DEADBEEFBF" + Bytes(100000, '\r'), GOOD_IMAGE},
        StrangeInputCase{"OnlyZeroBytes", Bytes(1 << 20, '\0'), ffImage(0x20000)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The largest window there is, ending at the last address: records at both
// of its ends, one that would run past 0xFFFFFFFF, one just below it.
TEST(TopOfTheAddressSpace, TheLargestWindowThereHoldsItsRecordsExactly) {
    TempFolder folder;
    folder.write("in.mot", srec::recordLine(3, 0xFF000001, "\x11\x22") + "\n" +
                               srec::recordLine(3, 0xFFFFFFF0, "\x33\x44\x55\x66") + "\n" +
                               srec::recordLine(3, 0xFFFFFFFE, "\x77\x88\x99\xAA") + "\n" +
                               srec::recordLine(3, 0xFF000000, "\xBB") + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin", "/ROM=FF000001,FFFFFFFF"});

    EXPECT_TRUE(endedWith(result, 0,
                          text::windowLine(0xFF000001, 0xFFFFFFFF, 0x00FFFFFF) + text::addressOver(0xFF000000) +
                              text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x00FFFFFF, {{0, hexBytes("1122")},
                                                                       {0x00FFFFEF, hexBytes("33445566")},
                                                                       {0x00FFFFFD, hexBytes("7788")}})));
}

// A folder as the input opens but cannot be read.
// A folder as the input is refused before the output is looked at: an
// existing output, which "y" would replace, is left as it was, and /O
// creates none.
struct OutputThereCase {
    const char* name;
    bool outputThere;
    std::vector<std::string> options;
};

class UnreadableInput : public ::testing::TestWithParam<OutputThereCase> {};

TEST_P(UnreadableInput, AFolderIsRefusedBeforeTheQuestion) {
    TempFolder folder;
    fs::create_directory(folder / "records");
    if (GetParam().outputThere) folder.write("out.bin", OLD_IMAGE);
    std::vector<std::string> arguments{"records", "out.bin"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());

    ProcessResult result = folder.run(arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::inputUnreadable()));
    if (GetParam().outputThere) {
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
        EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"records", "out.bin"}));
    } else {
        EXPECT_EQ(folderEntries(folder), std::set<std::string>{"records"});
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnreadableInput,
                         ::testing::Values(OutputThereCase{"AnExistingOutputIsLeftAlone", true, {}},
                                           OutputThereCase{"NoOutputIsCreated", false, {"/O"}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
