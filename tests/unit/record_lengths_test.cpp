// Records of every length through the careful way: every data length of
// every type, and a pair that is no pair at every place of the data.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "srecord/record_decoder.hpp"
#include "srecord_builder.hpp"
#include "unit_fixtures.hpp"

namespace {

using srec::hexOf;
using srec::sampleBytes;

// An S1, S2 or S3 record at 0x1000 with the given data and a right checksum.
std::string recordLine(int type, const std::vector<std::uint8_t>& data) {
    return srec::recordLine(type, 0x1000, data, {.lineEnd = "\n"});
}

TEST(RecordLengths, EveryLengthOfEveryTypeDecodesToItsBytes) {
    for (int type = 1; type <= 3; ++type) {
        for (std::size_t n = 1; n <= 64; ++n) {
            const std::vector<std::uint8_t> data = sampleBytes(n, static_cast<unsigned>(type));
            const std::string line = recordLine(type, data);
            const DecodedRecord r = decodeRecordLine(line.data(), line.size(), DEFAULT_WINDOW, false);
            ASSERT_EQ(r.kind, RecordKind::Data) << line;
            EXPECT_EQ(r.address, 0x1000u) << line;
            EXPECT_EQ(r.dataLength, static_cast<int>(n)) << line;
            EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.dataRead), data) << line;

            // The same record with its checksum one off fails with the right sum.
            const std::string wrong = srec::recordLine(type, 0x1000, data, {.checksumOffset = 1, .lineEnd = "\n"});
            const DecodedRecord bad = decodeRecordLine(wrong.data(), wrong.size(), DEFAULT_WINDOW, false);
            ASSERT_EQ(bad.kind, RecordKind::ChecksumError) << wrong;
            EXPECT_EQ(bad.expected & 0xFFu, r.expected & 0xFFu) << wrong;
            EXPECT_EQ(bad.expected, r.expected) << wrong;
            EXPECT_EQ(bad.dataRead, static_cast<int>(n)) << wrong;
        }
    }
}

TEST(RecordLengths, DataEndsAtTheFirstPairThatIsNoPairWhereverItIs) {
    for (std::size_t n = 1; n <= 64; ++n) {
        const std::vector<std::uint8_t> data = sampleBytes(n, 9);
        const std::string line = recordLine(3, data);
        const std::size_t dataAt = 2 + 2 + 8; // S3, count, four address bytes
        for (std::size_t at = 0; at < 2 * n; ++at) {
            std::string spoilt = line;
            spoilt[dataAt + at] = 'g';
            const DecodedRecord r = decodeRecordLine(spoilt.data(), spoilt.size(), DEFAULT_WINDOW, false);
            ASSERT_TRUE(r.kind == RecordKind::ChecksumError || r.kind == RecordKind::ShortData) << spoilt;
            EXPECT_EQ(r.address, 0x1000u) << spoilt;
            EXPECT_EQ(r.dataLength, static_cast<int>(n)) << spoilt;
            ASSERT_EQ(r.dataRead, static_cast<int>(at / 2)) << spoilt;
            EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.dataRead),
                      std::vector<std::uint8_t>(data.begin(), data.begin() + r.dataRead))
                << spoilt;
            for (std::size_t i = static_cast<std::size_t>(r.dataRead); i < MAX_DATA_BYTES; ++i) {
                ASSERT_EQ(r.data[i], 0) << "byte " << i << " beyond the data read, " << spoilt;
            }
        }
    }
}

} // namespace
