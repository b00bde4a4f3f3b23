/*
 * Checks what decodeRecordLine makes of a single line: the kind of outcome, and the fields that
 * have a meaning for that kind. A table of lines, windows and checksum rules feeds one
 * parameterised test, which compares the kind first and then just the fields that belong to it.
 * Two separate tests cover the largest record and the promise that the decoder stays within the
 * length it is given. No state passes from one case to the next, so rows can be added in any
 * order.
 */
#include "srecord/record_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit_fixtures.hpp"

namespace {

// One line to decode and what must come of it. The rows use designated initialisers, which have to
// follow the order of declaration, so moving a field here breaks the rows that name it.
struct DecodeCase {
    const char* name;
    // A std::string rather than a C string, because the length is part of the input: the row
    // zero_byte has a NUL in the middle of its 18 characters, and the digits behind it still
    // count.
    std::string line;
    // A record at 0x2FFFF, the last address of its window, is Data with all four bytes read: the
    // decoder does not cut data at the window end, so the bytes beyond it are still in the result.
    RomWindow window;
    // Selects the two's complement checksum. The pairs of S1070100DEADBEEF add up to 0x340, so the
    // right checksum is 0xBF without this flag and 0xC0 with it; each is an error under the other
    // rule.
    bool twos = false;
    // ShortData means that the checksum fits the bytes read but fewer were read than the count
    // promised. In S1070100DEAD 6C the blank ends the data after two of four bytes, and 6C is
    // right for those two. Had it not fitted, the outcome would be ChecksumError.
    RecordKind kind;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data = {}; // bytes read
    // The count less the address bytes and the checksum byte, and signed because a small count
    // takes it below zero: count 1 gives 1 - 2 - 1 = -2 for S1 and 1 - 4 - 1 = -4 for S3.
    int dataLength = 0;                  // for size errors
    // All 16 bits of the complement, although just the low byte is compared with the pair. It
    // covers the bytes actually read: in S1070100DEAD they add up to 0x193, which gives 0xFE6C.
    std::uint16_t expected = 0;          // for checksum errors
    // The pair found where the data stopped, or 0xFFFF if there is none, a value no pair can have.
    // After a character that is no digit, reading goes on right behind it: in DEaDBEEFBF the data
    // ends at the lower-case a, and the next two characters, DB, are taken as the checksum.
    std::uint16_t stated = 0;
};

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, Outcome) {
    const DecodeCase& c = GetParam();
    const DecodedRecord r = decodeRecordLine(c.line.data(), c.line.size(), c.window, c.twos);
    // Fatal, because the kind decides which of the other fields mean anything; comparing them
    // after a wrong kind would only add misleading failures.
    ASSERT_EQ(r.kind, c.kind) << c.name;
    // Nothing else is compared for these lines. They include other record types, a count of zero,
    // and a count or address that cannot be read as upper-case digits. A count of 1 is different:
    // it can be read, and gives a size error.
    if (c.kind == RecordKind::Ignored) return;
    EXPECT_EQ(r.address, c.address) << c.name;
    // The count and the address are enough for this outcome, as in S34600000000, which has no data
    // digits at all. The data is therefore not compared.
    if (c.kind == RecordKind::SizeError) {
        EXPECT_EQ(r.dataLength, c.dataLength) << c.name;
        return;
    }
    // Comparing vectors checks dataRead and the bytes together. It also covers OutsideWindow: a
    // row there with a count out of bounds lists no data, so it demands that no byte was read.
    EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.dataRead), c.data) << c.name;
    if (c.kind == RecordKind::ChecksumError) {
        EXPECT_EQ(r.expected, c.expected) << c.name;
        EXPECT_EQ(r.stated, c.stated) << c.name;
    }
}

// 64 pairs of 00. They add nothing to the sum, so the checksum of a line built with them depends
// on the count and address alone: count 0x45 at address 0 needs 0xBA, and count 0x46 needs 0xB9.
const std::string SIXTY_FOUR_ZERO_BYTES(128, '0');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeCases,
    ::testing::Values(
        DecodeCase{.name = "s1", .line = "S1070100DEADBEEFBF\n", .window = DEFAULT_WINDOW, .kind = RecordKind::Data,
                   .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF}},
        DecodeCase{.name = "s1_crlf", .line = "S1070100DEADBEEFBF\r", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::Data, .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF}},
        DecodeCase{.name = "s1_twos_fails", .line = "S1070100DEADBEEFBF\n", .window = DEFAULT_WINDOW, .twos = true,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF},
                   .expected = 0xFCC0, .stated = 0x00BF},
        DecodeCase{.name = "s1_twos", .line = "S1070100DEADBEEFC0\n", .window = DEFAULT_WINDOW, .twos = true,
                   .kind = RecordKind::Data, .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF}},
        DecodeCase{.name = "s1_ones_fails", .line = "S1070100DEADBEEFC0\n", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF},
                   .expected = 0xFCBF, .stated = 0x00C0},
        DecodeCase{.name = "s2", .line = "S20801800011223344CC", .window = WINDOW_18000, .kind = RecordKind::Data,
                   .address = 0x18000, .data = {0x11, 0x22, 0x33, 0x44}},
        DecodeCase{.name = "s3_top_bit", .line = "S3098000000011223344CC", .window = windowOf(0x7FFFFF00, 0x80000FFF),
                   .kind = RecordKind::Data, .address = 0x80000000, .data = {0x11, 0x22, 0x33, 0x44}},
        // A record outside the window is read and verified as one inside.
        DecodeCase{.name = "s1_below_window", .line = "S1070100DEADBEEFBF", .window = WINDOW_18000,
                   .kind = RecordKind::OutsideWindow, .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF}},
        DecodeCase{.name = "s2_one_below", .line = "S20801800011223344CC", .window = windowOf(0x18001, 0x2FFFF),
                   .kind = RecordKind::OutsideWindow, .address = 0x18000, .data = {0x11, 0x22, 0x33, 0x44}},
        DecodeCase{.name = "s2_one_above", .line = "S208030000112233444A", .window = WINDOW_18000,
                   .kind = RecordKind::OutsideWindow, .address = 0x30000, .data = {0x11, 0x22, 0x33, 0x44}},
        DecodeCase{.name = "outside_bad_checksum", .line = "S1070100DEADBEEF00", .window = WINDOW_18000,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF},
                   .expected = 0xFCBF, .stated = 0x0000},
        DecodeCase{.name = "outside_twos_fails", .line = "S1070100DEADBEEFBF", .window = WINDOW_18000, .twos = true,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE, 0xAD, 0xBE, 0xEF},
                   .expected = 0xFCC0, .stated = 0x00BF},
        DecodeCase{.name = "outside_digits_stop", .line = "S205030000\n", .window = WINDOW_18000,
                   .kind = RecordKind::ChecksumError, .address = 0x30000, .expected = 0xFFF7, .stated = 0xFFFF},
        DecodeCase{.name = "outside_stray_blank_short", .line = "S1070100DEAD 6C", .window = WINDOW_18000,
                   .kind = RecordKind::ShortData, .address = 0x100, .data = {0xDE, 0xAD}},
        DecodeCase{.name = "outside_top_s3", .line = "S306FFFFFFFFAA53", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::OutsideWindow, .address = 0xFFFFFFFF, .data = {0xAA}},
        DecodeCase{.name = "s2_at_window_end", .line = "S20802FFFF112233444D", .window = WINDOW_18000,
                   .kind = RecordKind::Data, .address = 0x2FFFF, .data = {0x11, 0x22, 0x33, 0x44}},
        DecodeCase{.name = "s2_at_window_start", .line = "S20801800011223344CC", .window = WINDOW_18000,
                   .kind = RecordKind::Data, .address = 0x18000, .data = {0x11, 0x22, 0x33, 0x44}},
        // Outside the window a count out of bounds is skipped, whatever follows.
        DecodeCase{.name = "outside_count_too_large", .line = "S1FF0100", .window = WINDOW_18000,
                   .kind = RecordKind::OutsideWindow, .address = 0x100},
        DecodeCase{.name = "outside_count_too_small", .line = "S1030100FB", .window = WINDOW_18000,
                   .kind = RecordKind::OutsideWindow, .address = 0x100},
        DecodeCase{.name = "outside_65_bytes", .line = "S34600000100" + SIXTY_FOUR_ZERO_BYTES + "00" + "B8",
                   .window = WINDOW_18000, .kind = RecordKind::OutsideWindow, .address = 0x100},
        // A count out of bounds is a size error for a record that would
        // reach into the window from below, at its last byte too, and also
        // where its span passes 0xFFFFFFFF; wholly below or above it is skipped.
        DecodeCase{.name = "long_into_window_from_below", .line = "S1530FF0", .window = windowOf(0x1000, 0x100F),
                   .kind = RecordKind::SizeError, .address = 0xFF0, .dataLength = 80},
        DecodeCase{.name = "long_last_byte_at_start", .line = "S1530FB1", .window = windowOf(0x1000, 0x100F),
                   .kind = RecordKind::SizeError, .address = 0xFB1, .dataLength = 80},
        DecodeCase{.name = "long_into_window_at_the_top", .line = "S3FFFFFFFF10",
                   .window = windowOf(0xFFFFFF80, 0xFFFFFFFF), .kind = RecordKind::SizeError, .address = 0xFFFFFF10,
                   .dataLength = 250},
        DecodeCase{.name = "long_ending_below_start", .line = "S1530FB0", .window = windowOf(0x1000, 0x100F),
                   .kind = RecordKind::OutsideWindow, .address = 0xFB0},
        DecodeCase{.name = "long_above_window", .line = "S1531010", .window = windowOf(0x1000, 0x100F),
                   .kind = RecordKind::OutsideWindow, .address = 0x1010},
        DecodeCase{.name = "no_data", .line = "S1030000FC", .window = DEFAULT_WINDOW, .kind = RecordKind::SizeError},
        DecodeCase{.name = "count_1_s1", .line = "S1010000", .window = DEFAULT_WINDOW, .kind = RecordKind::SizeError,
                   .dataLength = -2},
        DecodeCase{.name = "count_1_s3", .line = "S30100000000", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::SizeError, .dataLength = -4},
        DecodeCase{.name = "65_bytes", .line = "S34600000000" + SIXTY_FOUR_ZERO_BYTES + "00" + "B9",
                   .window = DEFAULT_WINDOW, .kind = RecordKind::SizeError, .dataLength = 65},
        DecodeCase{.name = "65_bytes_count_alone", .line = "S34600000000", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::SizeError, .dataLength = 65},
        DecodeCase{.name = "lower_case_data", .line = "S1070100DEaDBEEFBF", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE},
                   .expected = 0xFF19, .stated = 0x00DB},
        DecodeCase{.name = "checksum_taken_as_data", .line = "S1070100DEAD6C\n", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE, 0xAD, 0x6C},
                   .expected = 0xFE00, .stated = 0xFFFF},
        DecodeCase{.name = "cut_at_end", .line = "S1070100DEAD", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE, 0xAD},
                   .expected = 0xFE6C, .stated = 0xFFFF},
        DecodeCase{.name = "stray_blank_short", .line = "S1070100DEAD 6C", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::ShortData, .address = 0x100, .data = {0xDE, 0xAD}},
        DecodeCase{.name = "s0", .line = "S00600004844521B", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "s5", .line = "S5030001FB", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "s9", .line = "S9030000FC", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "empty", .line = "", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "lone_s", .line = "S", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "blank_first", .line = " S1070100DEADBEEFBF", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::Ignored},
        DecodeCase{.name = "lower_s", .line = "s1070100DEADBEEFBF", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::Ignored},
        DecodeCase{.name = "count_zero", .line = "S1000100", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "count_lower", .line = "S1a70100", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "address_lower", .line = "S10701a0DEADBEEFBF", .window = DEFAULT_WINDOW,
                   .kind = RecordKind::Ignored},
        DecodeCase{.name = "address_cut", .line = "S10701", .window = DEFAULT_WINDOW, .kind = RecordKind::Ignored},
        DecodeCase{.name = "zero_byte", .line = std::string("S1070100DE\0DBEEFBF", 18), .window = DEFAULT_WINDOW,
                   .kind = RecordKind::ChecksumError, .address = 0x100, .data = {0xDE},
                   .expected = 0xFF19, .stated = 0x00DB}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecordDecoder, SixtyFourBytesIsTheLargestRecord) {
    // S3 count 0x45: four address bytes, 64 data bytes of 0x00 and the checksum.
    const std::string line = "S34500000000" + SIXTY_FOUR_ZERO_BYTES + "BA";
    const DecodedRecord r = decodeRecordLine(line.data(), line.size(), DEFAULT_WINDOW, false);
    EXPECT_EQ(r.kind, RecordKind::Data);
    // Data alone would not show that the last byte was reached, so the number of bytes read is
    // checked too.
    EXPECT_EQ(r.dataRead, 64);
}

TEST(RecordDecoder, NothingBehindTheLengthIsRead) {
    // The checksum pair lies behind the given length and must not be seen.
    const std::string line = "S1070100DEADBEEFBF";
    // The digits BF are still in memory right behind the 16 characters passed. A decoder that read
    // on would find a fitting checksum and return Data, so the error proves that it stopped.
    const DecodedRecord r = decodeRecordLine(line.data(), line.size() - 2, DEFAULT_WINDOW, false);
    EXPECT_EQ(r.kind, RecordKind::ChecksumError);
    EXPECT_EQ(r.stated, 0xFFFF);
}

} // namespace
