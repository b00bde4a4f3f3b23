#include "srecord/record_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

RomWindow window(std::uint32_t start, std::uint32_t end) { return RomWindow{start, end, end - start + 1}; }

const RomWindow DEFAULT_WINDOW = window(0, 0x1FFFF);
const RomWindow WINDOW_18000 = window(0x18000, 0x2FFFF);

struct DecodeCase {
    const char* name;
    std::string line;
    RomWindow window;
    bool twos;
    RecordKind kind;
    std::uint32_t address;
    std::vector<std::uint8_t> data; // bytes read
    int dataLength;                 // for size errors
    std::uint16_t expected, stated; // for checksum errors
};

class DecodeCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCases, Outcome) {
    const DecodeCase& c = GetParam();
    const DecodedRecord r = decodeRecordLine(c.line.data(), c.line.size(), c.window, c.twos);
    ASSERT_EQ(r.kind, c.kind) << c.name;
    if (c.kind == RecordKind::Ignored) return;
    EXPECT_EQ(r.address, c.address) << c.name;
    if (c.kind == RecordKind::SizeError) {
        EXPECT_EQ(r.dataLength, c.dataLength) << c.name;
        return;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.dataRead), c.data) << c.name;
    if (c.kind == RecordKind::ChecksumError) {
        EXPECT_EQ(r.expected, c.expected) << c.name;
        EXPECT_EQ(r.stated, c.stated) << c.name;
    }
}

const std::string k64Bytes(128, '0');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeCases,
    ::testing::Values(
        DecodeCase{"s1", "S1070100DEADBEEFBF\n", DEFAULT_WINDOW, false, RecordKind::Data, 0x100,
                   {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0, 0},
        DecodeCase{"s1_crlf", "S1070100DEADBEEFBF\r", DEFAULT_WINDOW, false, RecordKind::Data, 0x100,
                   {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0, 0},
        DecodeCase{"s1_twos_fails", "S1070100DEADBEEFBF\n", DEFAULT_WINDOW, true, RecordKind::ChecksumError,
                   0x100, {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0xFCC0, 0x00BF},
        DecodeCase{"s1_twos", "S1070100DEADBEEFC0\n", DEFAULT_WINDOW, true, RecordKind::Data, 0x100,
                   {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0, 0},
        DecodeCase{"s1_ones_fails", "S1070100DEADBEEFC0\n", DEFAULT_WINDOW, false, RecordKind::ChecksumError,
                   0x100, {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0xFCBF, 0x00C0},
        DecodeCase{"s2", "S20801800011223344CC", WINDOW_18000, false, RecordKind::Data, 0x18000,
                   {0x11, 0x22, 0x33, 0x44}, 0, 0, 0},
        DecodeCase{"s3_top_bit", "S3098000000011223344CC", window(0x7FFFFF00, 0x80000FFF), false,
                   RecordKind::Data, 0x80000000, {0x11, 0x22, 0x33, 0x44}, 0, 0, 0},
        // A record outside the window is read and verified as one inside.
        DecodeCase{"s1_below_window", "S1070100DEADBEEFBF", WINDOW_18000, false,
                   RecordKind::OutsideWindow, 0x100, {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0, 0},
        DecodeCase{"s2_one_below", "S20801800011223344CC", window(0x18001, 0x2FFFF), false,
                   RecordKind::OutsideWindow, 0x18000, {0x11, 0x22, 0x33, 0x44}, 0, 0, 0},
        DecodeCase{"s2_one_above", "S208030000112233444A", WINDOW_18000, false,
                   RecordKind::OutsideWindow, 0x30000, {0x11, 0x22, 0x33, 0x44}, 0, 0, 0},
        DecodeCase{"outside_bad_checksum", "S1070100DEADBEEF00", WINDOW_18000, false,
                   RecordKind::ChecksumError, 0x100, {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0xFCBF, 0x0000},
        DecodeCase{"outside_twos_fails", "S1070100DEADBEEFBF", WINDOW_18000, true,
                   RecordKind::ChecksumError, 0x100, {0xDE, 0xAD, 0xBE, 0xEF}, 0, 0xFCC0, 0x00BF},
        DecodeCase{"outside_digits_stop", "S205030000\n", WINDOW_18000, false, RecordKind::ChecksumError,
                   0x30000, {}, 0, 0xFFF7, 0xFFFF},
        DecodeCase{"outside_stray_blank_short", "S1070100DEAD 6C", WINDOW_18000, false, RecordKind::ShortData,
                   0x100, {0xDE, 0xAD}, 0, 0, 0},
        DecodeCase{"outside_top_s3", "S306FFFFFFFFAA53", DEFAULT_WINDOW, false, RecordKind::OutsideWindow,
                   0xFFFFFFFF, {0xAA}, 0, 0, 0},
        DecodeCase{"s2_at_window_end", "S20802FFFF112233444D", WINDOW_18000, false, RecordKind::Data,
                   0x2FFFF, {0x11, 0x22, 0x33, 0x44}, 0, 0, 0},
        DecodeCase{"s2_at_window_start", "S20801800011223344CC", WINDOW_18000, false, RecordKind::Data,
                   0x18000, {0x11, 0x22, 0x33, 0x44}, 0, 0, 0},
        // Outside the window a count out of bounds is skipped, whatever follows.
        DecodeCase{"outside_count_too_large", "S1FF0100", WINDOW_18000, false, RecordKind::OutsideWindow,
                   0x100, {}, 0, 0, 0},
        DecodeCase{"outside_count_too_small", "S1030100FB", WINDOW_18000, false, RecordKind::OutsideWindow,
                   0x100, {}, 0, 0, 0},
        DecodeCase{"outside_65_bytes", "S34600000100" + k64Bytes + "00" + "B8", WINDOW_18000, false,
                   RecordKind::OutsideWindow, 0x100, {}, 0, 0, 0},
        // A count out of bounds is a size error for a record that would
        // reach into the window from below, at its last byte too, and also
        // where its span passes 0xFFFFFFFF; wholly below or above it is skipped.
        DecodeCase{"long_into_window_from_below", "S1530FF0", window(0x1000, 0x100F), false,
                   RecordKind::SizeError, 0xFF0, {}, 80, 0, 0},
        DecodeCase{"long_last_byte_at_start", "S1530FB1", window(0x1000, 0x100F), false, RecordKind::SizeError,
                   0xFB1, {}, 80, 0, 0},
        DecodeCase{"long_into_window_at_the_top", "S3FFFFFFFF10", window(0xFFFFFF80, 0xFFFFFFFF), false,
                   RecordKind::SizeError, 0xFFFFFF10, {}, 250, 0, 0},
        DecodeCase{"long_ending_below_start", "S1530FB0", window(0x1000, 0x100F), false,
                   RecordKind::OutsideWindow, 0xFB0, {}, 0, 0, 0},
        DecodeCase{"long_above_window", "S1531010", window(0x1000, 0x100F), false, RecordKind::OutsideWindow,
                   0x1010, {}, 0, 0, 0},
        DecodeCase{"no_data", "S1030000FC", DEFAULT_WINDOW, false, RecordKind::SizeError, 0, {}, 0, 0, 0},
        DecodeCase{"count_1_s1", "S1010000", DEFAULT_WINDOW, false, RecordKind::SizeError, 0, {}, -2, 0, 0},
        DecodeCase{"count_1_s3", "S30100000000", DEFAULT_WINDOW, false, RecordKind::SizeError, 0, {}, -4, 0, 0},
        DecodeCase{"65_bytes", "S34600000000" + k64Bytes + "00" + "B9", DEFAULT_WINDOW, false,
                   RecordKind::SizeError, 0, {}, 65, 0, 0},
        DecodeCase{"65_bytes_count_alone", "S34600000000", DEFAULT_WINDOW, false, RecordKind::SizeError, 0, {},
                   65, 0, 0},
        DecodeCase{"lower_case_data", "S1070100DEaDBEEFBF", DEFAULT_WINDOW, false, RecordKind::ChecksumError,
                   0x100, {0xDE}, 0, 0xFF19, 0x00DB},
        DecodeCase{"checksum_taken_as_data", "S1070100DEAD6C\n", DEFAULT_WINDOW, false,
                   RecordKind::ChecksumError, 0x100, {0xDE, 0xAD, 0x6C}, 0, 0xFE00, 0xFFFF},
        DecodeCase{"cut_at_end", "S1070100DEAD", DEFAULT_WINDOW, false, RecordKind::ChecksumError, 0x100,
                   {0xDE, 0xAD}, 0, 0xFE6C, 0xFFFF},
        DecodeCase{"stray_blank_short", "S1070100DEAD 6C", DEFAULT_WINDOW, false, RecordKind::ShortData, 0x100,
                   {0xDE, 0xAD}, 0, 0, 0},
        DecodeCase{"s0", "S00600004844521B", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"s5", "S5030001FB", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"s9", "S9030000FC", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"empty", "", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"lone_s", "S", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"blank_first", " S1070100DEADBEEFBF", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"lower_s", "s1070100DEADBEEFBF", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"count_zero", "S1000100", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"count_lower", "S1a70100", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"address_lower", "S10701a0DEADBEEFBF", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"address_cut", "S10701", DEFAULT_WINDOW, false, RecordKind::Ignored, 0, {}, 0, 0, 0},
        DecodeCase{"zero_byte", std::string("S1070100DE\0DBEEFBF", 18), DEFAULT_WINDOW, false,
                   RecordKind::ChecksumError, 0x100, {0xDE}, 0, 0xFF19, 0x00DB}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(RecordDecoder, SixtyFourBytesIsTheLargestRecord) {
    // S3 count 0x45: four address bytes, 64 data bytes of 0x00 and the checksum.
    const std::string line = "S34500000000" + k64Bytes + "BA";
    const DecodedRecord r = decodeRecordLine(line.data(), line.size(), DEFAULT_WINDOW, false);
    EXPECT_EQ(r.kind, RecordKind::Data);
    EXPECT_EQ(r.dataRead, 64);
}

TEST(RecordDecoder, NothingBehindTheLengthIsRead) {
    // The checksum pair lies behind the given length and must not be seen.
    const std::string line = "S1070100DEADBEEFBF";
    const DecodedRecord r = decodeRecordLine(line.data(), line.size() - 2, DEFAULT_WINDOW, false);
    EXPECT_EQ(r.kind, RecordKind::ChecksumError);
    EXPECT_EQ(r.stated, 0xFFFF);
}

} // namespace
