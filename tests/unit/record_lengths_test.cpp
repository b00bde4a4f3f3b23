// Records of every length, digit runs of every length: the decoder reads
// several pairs at once, so faults would hide at particular lengths and
// positions (the eighth pair, a run that is no multiple of eight).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "srecord/hex_pair.hpp"
#include "srecord/record_decoder.hpp"
#include "srecord_builder.hpp"

namespace {

using srec::hexOf;
using srec::sampleBytes;

const RomWindow WINDOW{0x00000000, 0x0001FFFF, 0x00020000};

// An S1, S2 or S3 record at 0x1000 with the given data and a right checksum.
std::string recordLine(int type, const std::vector<std::uint8_t>& data) {
    return srec::recordLine(type, 0x1000, data, {.lineEnd = "\n"});
}

TEST(HexPairs, ARunOfEveryLengthAgreesWithReadingPairByPair) {
    for (std::size_t pairs = 0; pairs <= 70; ++pairs) {
        const std::vector<std::uint8_t> expected = sampleBytes(pairs, static_cast<unsigned>(pairs));
        const std::string text = hexOf(expected);
        std::vector<std::uint8_t> bytes(pairs + 1, 0);
        unsigned sum = 7;
        ASSERT_TRUE(decodeHexPairs(text.data(), pairs, bytes.data(), sum)) << pairs;
        unsigned expectedSum = 7;
        LineCursor cursor{text.data(), text.size()};
        for (std::size_t i = 0; i < pairs; ++i) {
            const int value = readHexPair(cursor);
            EXPECT_EQ(bytes[i], value) << pairs << " pairs, byte " << i;
            expectedSum += static_cast<unsigned>(value);
        }
        EXPECT_EQ(sum, expectedSum) << pairs;
        EXPECT_EQ(bytes[pairs], 0) << "wrote past the run of " << pairs;
    }
}

TEST(HexPairs, AnyCharacterThatIsNoDigitAnywhereFailsTheRun) {
    // The neighbours of each digit range, lower case, a zero byte, bytes above 0x7F.
    const std::string notDigits = std::string("/:@G`agz \x7F\x80\xB0\xC1\xFF", 15) + std::string(1, '\0');
    for (std::size_t pairs = 1; pairs <= 40; ++pairs) {
        const std::string good = hexOf(sampleBytes(pairs, 3));
        for (std::size_t at = 0; at < good.size(); ++at) {
            std::string text = good;
            text[at] = notDigits[(at + pairs) % notDigits.size()];
            std::vector<std::uint8_t> bytes(pairs);
            unsigned sum = 0;
            EXPECT_FALSE(decodeHexPairs(text.data(), pairs, bytes.data(), sum))
                << pairs << " pairs, character " << at << " is " << static_cast<int>(text[at]);
        }
    }
}

TEST(RecordLengths, EveryLengthOfEveryTypeDecodesToItsBytes) {
    for (int type = 1; type <= 3; ++type) {
        for (std::size_t n = 1; n <= 64; ++n) {
            const std::vector<std::uint8_t> data = sampleBytes(n, static_cast<unsigned>(type));
            const std::string line = recordLine(type, data);
            const DecodedRecord r = decodeRecordLine(line.data(), line.size(), WINDOW, false);
            ASSERT_EQ(r.kind, RecordKind::Data) << line;
            EXPECT_EQ(r.address, 0x1000u) << line;
            EXPECT_EQ(r.dataLength, static_cast<int>(n)) << line;
            EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + r.dataRead), data) << line;

            // The same record with its checksum one off fails with the right sum.
            const std::string wrong = srec::recordLine(type, 0x1000, data, {.checksumOffset = 1, .lineEnd = "\n"});
            const DecodedRecord bad = decodeRecordLine(wrong.data(), wrong.size(), WINDOW, false);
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
            const DecodedRecord r = decodeRecordLine(spoilt.data(), spoilt.size(), WINDOW, false);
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
