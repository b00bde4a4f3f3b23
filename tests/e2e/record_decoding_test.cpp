// What the records of an input do to the image and the console: S1, S2 and S3
// records placed relative to the window start and cut at either of its ends,
// records outside the window reported and skipped once verified, ignored
// lines, the size error, data that stops early, and the checksum error under
// both checksum rules, inside the window and outside it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "srecord_builder.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

std::vector<std::string> withInput(std::vector<std::string> options) {
    std::vector<std::string> arguments{"in.mot", "out.bin"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

std::string bytesFrom(int first, int count) {
    std::string data;
    for (int i = 0; i < count; ++i) {
        data.push_back(static_cast<char>(first + i));
    }
    return data;
}

// ---------------------------------------------------------------------------
// Records placed in the image

struct PlacementCase {
    const char* name;
    std::vector<std::string> options;
    Bytes console; // what comes before the completion text
    std::string input;
    Bytes image;
};

class RecordPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(RecordPlacement, PutsTheBytesAtAddressMinusWindowStart) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);

    ProcessResult result = folder.run(withInput(GetParam().options));

    EXPECT_TRUE(endedWith(result, 0, GetParam().console + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GetParam().image));
}

const Bytes ROM_WINDOW_LINE = text::windowLine(0x18000, 0x2FFFF, 0x18000);
const Bytes WINDOW_1000_LINE = text::windowLine(0x1000, 0x10FF, 0x100);
const Bytes WINDOW_20000000_LINE = text::windowLine(0x20000000, 0x2000FFFF, 0x10000);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Records, RecordPlacement,
    ::testing::Values(
        PlacementCase{"S1InDefaultWindow", {}, "", "S1070100DEADBEEFBF\n",
                      ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}})},
        PlacementCase{"S2AtWindowStart", {"/ROM=18000,2FFFF"}, ROM_WINDOW_LINE,
                      "S20801800011223344CC\n", ffImage(0x18000, {{0, hexBytes("11223344")}})},
        PlacementCase{"S2OneByteAtWindowStartAndEnd", {"/ROM=18000,2FFFF"}, ROM_WINDOW_LINE,
                      "S2050180005524\nS20502FFFFAA50\n",
                      ffImage(0x18000, {{0, hexBytes("55")}, {0x17FFF, hexBytes("AA")}})},
        // The window test compares unsigned: a start below 0x80000000 and an
        // address with only its top bit set.
        PlacementCase{"S3AcrossTheTopBit", {"/ROM=7FFFFF00,800000FF"},
                      text::windowLine(0x7FFFFF00, 0x800000FF, 0x200), "S3098000000011223344CC\n",
                      ffImage(0x200, {{0x100, hexBytes("11223344")}})},
        PlacementCase{"S3AtTheLastAddress", {"/ROM=FFFFFFF0,FFFFFFFF"},
                      text::windowLine(0xFFFFFFF0, 0xFFFFFFFF, 0x10), "S306FFFFFFFFAA53\n",
                      ffImage(0x10, {{0xF, hexBytes("AA")}})},
        PlacementCase{"AllThreeKindsTogether", {}, "",
                      srec::recordLine(3, 0x00001F00, "\x01\x02") + "\n" +
                          srec::recordLine(1, 0x0040, "\x03") + "\n" +
                          srec::recordLine(2, 0x01FFF0, "\x04\x05\x06") + "\n",
                      ffImage(0x20000, {{0x1F00, hexBytes("0102")},
                                        {0x40, hexBytes("03")},
                                        {0x1FFF0, hexBytes("040506")}})},
        PlacementCase{"LaterRecordOverwritesEarlier", {}, "",
                      "S1070100DEADBEEFBF\n" + srec::recordLine(1, 0x0101, "\x11\x22") + "\n",
                      ffImage(0x20000, {{0x100, hexBytes("DE1122EF")}})},
        PlacementCase{"SixtyFourDataBytesOfEachKind", {}, "",
                      srec::recordLine(1, 0x1000, bytesFrom(0, 64)) + "\n" +
                          srec::recordLine(2, 0x2000, bytesFrom(64, 64)) + "\n" +
                          srec::recordLine(3, 0x3000, bytesFrom(128, 64)) + "\n",
                      ffImage(0x20000, {{0x1000, bytesFrom(0, 64)},
                                        {0x2000, bytesFrom(64, 64)},
                                        {0x3000, bytesFrom(128, 64)}})},
        // A record that runs past the window end is clipped: the image keeps its size.
        PlacementCase{"RecordAcrossTheWindowEndIsClipped", {"/ROM=18000,2FFFF"}, ROM_WINDOW_LINE,
                      "S20802FFFE112233444E\n", ffImage(0x18000, {{0x17FFE, hexBytes("1122")}})},
        // One that begins below the start gives the window its bytes there,
        // and is reported as beginning outside.
        PlacementCase{"S1AcrossTheWindowStart", {"/ROM=1000,10FF"}, WINDOW_1000_LINE + text::addressOver(0x0FFE),
                      "S1070FFEDEADBEEFB3\n", ffImage(0x100, {{0, hexBytes("BEEF")}})},
        PlacementCase{"S1AcrossTheWindowStartUnderC", {"/ROM=1000,10FF", "/C"},
                      WINDOW_1000_LINE + text::addressOver(0x0FFE), "S1070FFEDEADBEEFB4\n",
                      ffImage(0x100, {{0, hexBytes("BEEF")}})},
        PlacementCase{"S2AcrossTheWindowStart", {"/ROM=18000,2FFFF"}, ROM_WINDOW_LINE + text::addressOver(0x17FFC),
                      srec::recordLine(2, 0x017FFC, bytesFrom(1, 8)) + "\n",
                      ffImage(0x18000, {{0, bytesFrom(5, 4)}})},
        PlacementCase{"S2AcrossTheWindowStartUnderC", {"/ROM=18000,2FFFF", "/C"},
                      ROM_WINDOW_LINE + text::addressOver(0x17FFC),
                      srec::recordLine(2, 0x017FFC, bytesFrom(1, 8), srec::TWOS_COMPLEMENT) + "\n",
                      ffImage(0x18000, {{0, bytesFrom(5, 4)}})},
        PlacementCase{"S3AcrossTheWindowStart", {"/ROM=20000000,2000FFFF"},
                      WINDOW_20000000_LINE + text::addressOver(0x1FFFFFC1),
                      srec::recordLine(3, 0x1FFFFFC1, bytesFrom(0x40, 64)) + "\n",
                      ffImage(0x10000, {{0, bytesFrom(0x7F, 1)}})},
        PlacementCase{"S3AcrossTheWindowStartUnderC", {"/ROM=20000000,2000FFFF", "/C"},
                      WINDOW_20000000_LINE + text::addressOver(0x1FFFFFC1),
                      srec::recordLine(3, 0x1FFFFFC1, bytesFrom(0x40, 64), srec::TWOS_COMPLEMENT) + "\n",
                      ffImage(0x10000, {{0, bytesFrom(0x7F, 1)}})},
        PlacementCase{"RecordOverBothEnds", {"/ROM=100,10F"},
                      text::windowLine(0x100, 0x10F, 0x10) + text::addressOver(0xF8),
                      srec::recordLine(1, 0x00F8, bytesFrom(0, 32)) + "\n", ffImage(0x10, {{0, bytesFrom(8, 16)}})},
        // Addresses do not wrap: four bytes at FFFFFFFE put nothing at 0 and 1.
        PlacementCase{"NoWrapPastTheTopOfTheAddresses", {"/ROM=0,F"},
                      text::windowLine(0, 0xF, 0x10) + text::addressOver(0xFFFFFFFE),
                      srec::recordLine(3, 0xFFFFFFFE, bytesFrom(1, 4)) + "\n", ffImage(0x10)},
        PlacementCase{"DataBytesFFAndZero", {"/ROM=0,F"}, text::windowLine(0, 0xF, 0x10),
                      srec::recordLine(1, 0x0004, std::string("\x00\xFF\x00", 3)) + "\n",
                      ffImage(0x10, {{4, std::string("\x00\xFF\x00", 3)}})},
        PlacementCase{"TwosComplementRule", {"/C"}, "",
                      "S1070100DEADBEEFC0\n" +
                          srec::recordLine(2, 0x010000, "\x5A", srec::TWOS_COMPLEMENT) + "\n",
                      ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x10000, hexBytes("5A")}})}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// Records that begin outside the window

struct OutsideCase {
    const char* name;
    std::string line;
    std::uint32_t address;
};

class RecordOutsideWindow : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(RecordOutsideWindow, IsReportedAndSkippedAndTheRunGoesOn) {
    TempFolder folder;
    folder.write("in.mot",
                 "S20801800011223344CC\n" + GetParam().line + "\n" + srec::recordLine(2, 0x18010, "\x55") + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin", "/ROM=18000,2FFFF"});

    EXPECT_TRUE(endedWith(result, 0, ROM_WINDOW_LINE + text::addressOver(GetParam().address) + text::completed()));
    EXPECT_TRUE(
        sameBytes(folder.read("out.bin"), ffImage(0x18000, {{0, hexBytes("11223344")}, {0x10, hexBytes("55")}})));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Records, RecordOutsideWindow,
    ::testing::Values(
        OutsideCase{"S1BelowTheWindow", "S1070100DEADBEEFBF", 0x00000100},
        // Its one byte ends just below the start.
        OutsideCase{"OneByteBelowTheStart", srec::recordLine(2, 0x017FFF, "\x01"), 0x00017FFF},
        OutsideCase{"OneByteBeyondTheEnd", srec::recordLine(2, 0x030000, "\x01\x02"), 0x00030000},
        OutsideCase{"S3AtTheTop", srec::recordLine(3, 0xFFFFFFFF, "\x01"), 0xFFFFFFFF},
        // A count out of bounds is no size error outside the window, whatever follows it.
        OutsideCase{"WithACountThatIsTooSmall", "S1030100FB", 0x00000100},
        OutsideCase{"WithACountThatIsTooLarge", "S1FF0100", 0x00000100},
        OutsideCase{"WithSixtyFiveDataBytes", srec::recordLine(3, 0x00100000, bytesFrom(0, 65)), 0x00100000},
        // A long record whose last byte lies just below the start never reaches in.
        OutsideCase{"LongRecordEndingJustBelowTheStart", srec::recordLine(2, 0x017FB0, bytesFrom(0, 80)),
                    0x00017FB0}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecordOutsideWindow, EveryOutsideRecordIsReportedInFileOrder) {
    TempFolder folder;
    folder.write("in.mot", srec::recordLine(2, 0x020000, "\x01") + "\n" + "S1070100DEADBEEFBF\n" +
                               srec::recordLine(3, 0x12345678, "\x02") + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(
        endedWith(result, 0, text::addressOver(0x00020000) + text::addressOver(0x12345678) + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}})));
}

// ---------------------------------------------------------------------------
// Lines that are no data records

class IgnoredLine : public ::testing::TestWithParam<std::string> {};

TEST_P(IgnoredLine, ChangesNothingAndPrintsNothing) {
    TempFolder folder;
    folder.write("in.mot", GetParam() + "\n" + "S1050200CAFE30\n");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed())) << "line " << escaped(GetParam());
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x20000, {{0x200, hexBytes("CAFE")}})))
        << "line " << escaped(GetParam());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, IgnoredLine,
    ::testing::Values(
        "S00600004844521B",      // header
        "S5030001FB",            // record count
        "S9030000FC",            // end records
        "S804000000FB", "S70500000000FA",
        "S4070100DEADBEEFBF",    // types without data
        "S6070100DEADBEEFBF",
        "",                      // empty line
        " S1070100DEADBEEFBF",   // leading blank
        "s1070100DEADBEEFBF",    // lower-case start mark
        "S",                     // start mark alone
        "S1",                    // type without count
        "S1000100DEADBEEFBF",    // count zero
        "S10g0100DEADBEEFBF",    // count not hexadecimal
        "S1070g00DEADBEEFBF",    // address not hexadecimal
        "S107010",               // address cut short
        "S10a0100DEADBEEFBF",    // lower-case digit in the count
        "S10701a0DEADBEEFBF",    // lower-case digit in the address
        std::string("S1\x00" "70100DEADBEEFBF", 18),  // zero byte in the count
        "\x1A",                  // end-of-file character
        "X1070100DEADBEEFBF"));
// clang-format on

// ---------------------------------------------------------------------------
// Size errors: the data length from the count must be 1 to 64

struct SizeCase {
    const char* name;
    std::string line;
    int dataLength;
    // A window that holds 0x200, where the line before this one goes.
    std::vector<std::string> options = {};
    Bytes windowLine = {};
};

class SizeError : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeError, PrintsTheLengthWithoutALineEndAndEndsWithStatusOne) {
    TempFolder folder;
    folder.write("in.mot", "S1050200CAFE30\n" + GetParam().line + "\n" + "S1070100DEADBEEFBF\n");

    ProcessResult result = folder.run(withInput(GetParam().options));

    EXPECT_TRUE(endedWith(result, 1, GetParam().windowLine + text::lineSizeError(GetParam().dataLength)));
    EXPECT_FALSE(folder.has("out.bin"));
}

const std::vector<std::string> WINDOW_200{"/ROM=200,2FF"};
const Bytes WINDOW_200_LINE = text::windowLine(0x200, 0x2FF, 0x100);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Counts, SizeError,
    ::testing::Values(
        SizeCase{"NoDataByte", "S1030000FC", 0},
        SizeCase{"S1CountOne", "S1010000", -2},
        SizeCase{"S2CountThree", "S203000000FC", -1},
        SizeCase{"S3CountOne", "S30100000000", -4},
        SizeCase{"S1SixtyFiveBytes", srec::recordLine(1, 0x1000, bytesFrom(0, 65)), 65},
        SizeCase{"S3SixtyFiveBytes", srec::recordLine(3, 0x1000, bytesFrom(0, 65)), 65},
        // The count alone decides, however few digits follow the address.
        SizeCase{"S3CountAskingFor65WithTwoDigits", "S3460000000011", 65},
        SizeCase{"LargestCount", "S1FF0000", 252},
        // A long record that begins below the window and reaches into it,
        // were it only with its last byte, is refused as one inside.
        SizeCase{"LongRecordReachingInFromBelow", srec::recordLine(1, 0x01F0, bytesFrom(0, 80)), 80, WINDOW_200,
                 WINDOW_200_LINE},
        SizeCase{"LongRecordWithItsLastByteAtTheStart", srec::recordLine(1, 0x01B1, bytesFrom(0, 80)), 80,
                 WINDOW_200, WINDOW_200_LINE},
        SizeCase{"LongRecordOverTheWholeWindow", srec::recordLine(1, 0x01F0, bytesFrom(0, 80)), 80,
                 {"/ROM=200,20F"}, text::windowLine(0x200, 0x20F, 0x10)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// A record whose data stops early never passes. A blank after two bytes is
// one of the FailedRun cases of conversion_run_test.cpp.

struct ShortDataCase {
    const char* name;
    std::string line;
    int bytesRead;
};

class DataCutShort : public ::testing::TestWithParam<ShortDataCase> {};

TEST_P(DataCutShort, IsASizeErrorWithTheBytesReadWhenItsChecksumMatches) {
    TempFolder folder;
    folder.write("in.mot", GetParam().line + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::lineSizeError(GetParam().bytesRead)));
    EXPECT_FALSE(folder.has("out.bin"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, DataCutShort,
    ::testing::Values(
        ShortDataCase{"StrayLetterAfterOneByte", "S1070100DEX19", 1},
        // The pair "AX" fails on its second character and takes both.
        ShortDataCase{"StrayLetterInsideAPair", "S1070100DEAX19", 1},
        ShortDataCase{"ZeroByteAfterOneByte", std::string("S1070100DE\0" "19", 13), 1},
        ShortDataCase{"BlankBeforeAnyDataByte", "S1070100 F7", 0},
        // Outside the window just as inside it.
        ShortDataCase{"StrayLetterOutsideTheWindow", "S30900030000DEX15", 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// Checksum errors

struct ChecksumCase {
    const char* name;
    std::vector<std::string> options;
    Bytes windowLine;
    std::string input;
    std::uint16_t expected;
    std::uint16_t stated;
};

class ChecksumError : public ::testing::TestWithParam<ChecksumCase> {};

TEST_P(ChecksumError, RingsThePrintsBothSumsAndEndsWithStatusOne) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);

    ProcessResult result = folder.run(withInput(GetParam().options));

    EXPECT_TRUE(
        endedWith(result, 1, GetParam().windowLine + text::checksumError(GetParam().expected, GetParam().stated)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Records, ChecksumError,
    ::testing::Values(
        ChecksumCase{"OnesComplementRecordUnderC", {"/C"}, "", "S1070100DEADBEEFBF\n", 0xFCC0,
                     0x00BF},
        ChecksumCase{"TwosComplementRecordWithoutC", {}, "", "S1070100DEADBEEFC0\n", 0xFCBF,
                     0x00C0},
        ChecksumCase{"WrongChecksum", {}, "", "S1070100DEADBEEF00\n", 0xFCBF, 0x0000},
        // The pair aD fails on its first character; DB is read as checksum.
        ChecksumCase{"LowerCaseDigitInData", {}, "", "S1070100DEaDBEEFBF\n", 0xFF19, 0x00DB},
        ChecksumCase{"LowerCaseChecksum", {}, "", "S1070100DEADBEEFbf\n", 0xFCBF, 0xFFFF},
        // Digits stop before the count is used up: the checksum meets the end.
        ChecksumCase{"DigitsStopAtLineEnd", {}, "", "S1070100DEAD6C\n", 0xFE00, 0xFFFF},
        ChecksumCase{"DigitsStopAtLineEndUnderC", {"/C"}, "", "S1070100DEAD6C\n", 0xFE01, 0xFFFF},
        ChecksumCase{"DigitsStopAtCrlf", {}, "", "S1070100DEAD6C\r\n", 0xFE00, 0xFFFF},
        ChecksumCase{"LastLineWithoutLineEnd", {}, "", "S1070100DEAD", 0xFE6C, 0xFFFF},
        ChecksumCase{"ChecksumMissing", {}, "", "S1070100DEADBEEF\n", 0xFCBF, 0xFFFF},
        // A record that runs past the window end is still verified whole.
        ChecksumCase{"RecordAcrossWindowEnd", {"/ROM=18000,2FFFF"}, ROM_WINDOW_LINE,
                     "S20802FFFE112233444F\n", 0xFD4E, 0x004F},
        // A record outside the window is verified as one inside, before it is
        // reported: a corrupted record is refused wherever it lies.
        ChecksumCase{"OutsideTheWindow", {"/ROM=18000,2FFFF"}, ROM_WINDOW_LINE, "S1070100DEADBEEF00\n",
                     0xFCBF, 0x0000},
        ChecksumCase{"OutsideTheWindowUnderC", {"/ROM=18000,2FFFF", "/C"}, ROM_WINDOW_LINE,
                     "S1070100DEADBEEFBF\n", 0xFCC0, 0x00BF},
        ChecksumCase{"OutsideTheWindowWithoutData", {"/ROM=18000,2FFFF"}, ROM_WINDOW_LINE, "S205030000\n",
                     0xFFF7, 0xFFFF},
        ChecksumCase{"AcrossTheWindowStart", {"/ROM=1000,10FF"}, WINDOW_1000_LINE, "S1070FFEDEADBEEFB4\n",
                     0xFBB3, 0x00B4}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ChecksumError, EndsTheRunAtTheFirstBadRecord) {
    TempFolder folder;
    folder.write("in.mot", srec::recordLine(2, 0x020000, "\x01") + "\n" + "S1070100DEADBEEF00\n" +
                               srec::recordLine(2, 0x030000, "\x01") + "\n" + "S1030000FC\n");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::addressOver(0x20000) + text::checksumError(0xFCBF, 0)));
}

} // namespace
} // namespace e2e
