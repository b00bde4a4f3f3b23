// Records of every length through the careful way: every data length of
// every type, and a pair that is no pair at every place of the data.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sample_bytes.hpp"
#include "srecord/record_decoder.hpp"

namespace {

const RomWindow kWindow{0x00000000, 0x0001FFFF, 0x00020000};

// An S1, S2 or S3 record at 0x1000 with the given data and a right checksum.
std::string recordLine(int type, const std::vector<std::uint8_t>& data) {
    const int addressBytes = type + 1;
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(addressBytes + data.size() + 1)};
    for (int i = addressBytes - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(0x1000 >> (8 * i)));
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    bytes.push_back(static_cast<std::uint8_t>(~sum));
    return "S" + std::to_string(type) + hexOf(bytes) + "\n";
}

TEST(RecordLengths, EveryLengthOfEveryTypeDecodesToItsBytes) {
    for (int type = 1; type <= 3; ++type) {
        for (std::size_t n = 1; n <= 64; ++n) {
            const std::vector<std::uint8_t> data = sampleBytes(n, static_cast<unsigned>(type));
            const std::string line = recordLine(type, data);
            const DecodedRecord r = decodeRecordLine(line.data(), line.size(), kWindow, false);
            ASSERT_EQ(r.kind, RecordKind::Data) << line;
            EXPECT_EQ(r.address, 0x1000u) << line;
            EXPECT_EQ(r.dataLength, static_cast<int>(n)) << line;
            EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.dataRead), data) << line;

            // The same record with its checksum one off fails with the right sum.
            std::string wrong = line;
            const std::size_t checksumAt = line.size() - 3;
            wrong[checksumAt + 1] = wrong[checksumAt + 1] == '0' ? '1' : '0';
            const DecodedRecord bad = decodeRecordLine(wrong.data(), wrong.size(), kWindow, false);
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
            const DecodedRecord r = decodeRecordLine(spoilt.data(), spoilt.size(), kWindow, false);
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
