// The quick way through plain records must give exactly what the line pieces
// and decodeRecordLine give, and leave every other line to them. Checked for
// each decoder the processor runs (AVX2 works sixteen pairs at a time, so
// faults would hide at particular lengths and positions).

#include "srecord/plain_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "srecord/record_decoder.hpp"
#include "srecord/record_placement.hpp"
#include "srecord_builder.hpp"

namespace {

using srec::sampleBytes;

const RomWindow WINDOW{0x00001000, 0x00007FFF, 0x00007000};

std::vector<std::pair<const char*, PlainRecordsDecoder>> decoders() {
    std::vector<std::pair<const char*, PlainRecordsDecoder>> all{{"portable", decodePlainRecordsPortably}};
    if (avx2PlainRecordsDecoder() != nullptr) all.emplace_back("avx2", avx2PlainRecordsDecoder());
    return all;
}

// The image of the window, every byte FILL until a record puts one there.
using Image = std::vector<std::uint8_t>;
constexpr std::uint8_t FILL = 0xFF;

struct Outcome {
    std::size_t taken;
    Image image;
};

Outcome runDecoder(PlainRecordsDecoder decode, const std::string& text, std::size_t available, bool twos = false,
                   const RomWindow& window = WINDOW) {
    Outcome outcome{0, Image(window.size, FILL)};
    outcome.taken = decode(text.data(), available, window, twos, outcome.image.data());
    return outcome;
}

// The image the line pieces of text[0, taken) give through decodeRecordLine
// and placeRecord; every piece must be a good record or a lone line end.
Image placedPieceByPiece(const std::string& text, std::size_t taken, bool twos = false,
                         const RomWindow& window = WINDOW) {
    Image image(window.size, FILL);
    std::size_t at = 0;
    while (at < taken) {
        std::size_t end = text.find_first_of("\r\n", at);
        EXPECT_NE(end, std::string::npos);
        const std::size_t length = end + 1 - at;
        if (length > 1) {
            const DecodedRecord r = decodeRecordLine(text.data() + at, length, window, twos);
            EXPECT_EQ(r.kind, RecordKind::Data) << text.substr(at, length);
            const RecordPlacement placement = placeRecord(r.address, r.dataRead, window);
            std::copy_n(r.data + placement.skipped, placement.length, image.begin() + placement.offset);
        }
        at = end + 1;
    }
    EXPECT_EQ(at, taken);
    return image;
}

bool untouched(const Image& image) {
    return std::all_of(image.begin(), image.end(), [](std::uint8_t byte) { return byte == FILL; });
}

TEST(PlainRecords, EveryLengthOfEveryTypeUnderBothRulesAndLineEnds) {
    for (const auto& [name, decode] : decoders()) {
        for (int type = 1; type <= 3; ++type) {
            for (std::size_t n = 1; n <= 64; ++n) {
                for (const bool twos : {false, true}) {
                    for (const char* end : {"\n", "\r", "\r\n"}) {
                        const std::string text =
                            srec::recordLine(type, 0x1234, sampleBytes(n, static_cast<unsigned>(type)),
                                             twos ? srec::TWOS_COMPLEMENT : srec::LineShape{}) +
                            end;
                        const Outcome got = runDecoder(decode, text, text.size(), twos);
                        ASSERT_EQ(got.taken, text.size()) << name << " " << text;
                        EXPECT_TRUE(got.image == placedPieceByPiece(text, text.size(), twos)) << name << " " << text;
                        // Under the other rule the checksum is wrong: left to the pieces.
                        EXPECT_EQ(runDecoder(decode, text, text.size(), !twos).taken, 0u) << name << " " << text;
                    }
                }
            }
        }
    }
}

TEST(PlainRecords, AnyCharacterThatIsNoDigitAnywhereLeavesTheLine) {
    const std::string notDigits = std::string("/:@G`agz \x7F\x80\xFF\n\r", 14) + std::string(1, '\0');
    for (const auto& [name, decode] : decoders()) {
        for (const std::size_t n : {1u, 5u, 9u, 10u, 11u, 12u, 26u, 27u, 28u, 32u, 58u, 64u}) {
            const std::string good = srec::recordLine(3, 0x2000, sampleBytes(n, 4)) + "\n";
            for (std::size_t at = 0; at + 1 < good.size(); ++at) {
                for (const char bad : notDigits) {
                    std::string text = good;
                    text[at] = bad;
                    const Outcome got = runDecoder(decode, text, text.size());
                    // A line end cuts the piece before it; nothing of the line is placed.
                    EXPECT_TRUE(untouched(got.image)) << name << " " << at << " " << static_cast<int>(bad);
                    EXPECT_LE(got.taken, bad == '\n' || bad == '\r' ? at + 1 : 0) << name << " " << text;
                }
            }
        }
    }
}

TEST(PlainRecords, LinesThatAreNoPlainRecordAreLeftToThePieces) {
    const std::string s3 = srec::recordLine(3, 0x2000, sampleBytes(16, 1));
    const std::string wrongSum = srec::recordLine(3, 0x2000, sampleBytes(16, 1), srec::WRONG_CHECKSUM);
    std::string lowerCase = s3;
    lowerCase[14] = 'a';
    const std::vector<std::string> lines{
        s3 + " \n",                         // something after the checksum
        s3 + "0\n",                         // one digit more
        s3,                                 // no line end yet
        s3.substr(0, s3.size() - 1) + "\n", // one digit short
        wrongSum + "\n",
        lowerCase + "\n",
        "s3" + s3.substr(2) + "\n",
        "S5" + s3.substr(2) + "\n",
        "S0" + s3.substr(2) + "\n",
        srec::recordLine(3, 0x0FFF, sampleBytes(16, 1)) + "\n", // across the window start
        srec::recordLine(3, 0x0100, sampleBytes(16, 1)) + "\n", // below the window
        srec::recordLine(3, 0x0100, sampleBytes(16, 1), srec::WRONG_CHECKSUM) + "\n",
        srec::recordLine(3, 0x00008000, sampleBytes(16, 1)) + "\n", // above it
        srec::recordLine(3, 0xFFFFFFF8, sampleBytes(16, 1)) + "\n", // across the top of the addresses
        srec::recordLine(3, 0x2000, sampleBytes(65, 1)) + "\n",     // 65 data bytes
        "S30520000000DA\n",                                         // no data byte
        "S705000000FA\n",
        "\x1A",
        std::string(4, '\0') + "\n",
    };
    for (const auto& [name, decode] : decoders()) {
        for (const std::string& line : lines) {
            const std::string text = line + srec::recordLine(3, 0x3000, sampleBytes(8, 2)) + "\n";
            EXPECT_EQ(runDecoder(decode, text, text.size()).taken, 0u) << name << " " << line;
        }
        // A line not read to its end yet waits, whatever is missing.
        const std::string whole = s3 + "\n";
        for (std::size_t available = 0; available < whole.size(); ++available) {
            EXPECT_EQ(runDecoder(decode, whole, available).taken, 0u) << name << " " << available;
        }
    }
}

TEST(PlainRecords, StopsAtTheFirstLineThatIsNotPlainAndPlacesWhatCameBefore) {
    const std::string before = srec::recordLine(2, 0x4000, sampleBytes(32, 1)) + "\r\n" +
                               srec::recordLine(2, 0x4020, sampleBytes(32, 2)) + "\n";
    const std::string text = before + srec::recordLine(2, 0x4040, sampleBytes(32, 3)) + " \n" +
                             srec::recordLine(2, 0x4060, sampleBytes(32, 4)) + "\n";
    const std::size_t stop = before.size();
    for (const auto& [name, decode] : decoders()) {
        const Outcome got = runDecoder(decode, text, text.size());
        EXPECT_EQ(got.taken, stop) << name;
        EXPECT_TRUE(got.image == placedPieceByPiece(text, stop)) << name;
    }
}

TEST(PlainRecords, ALaterRecordWinsWhereTheyMeetAndNothingElseIsWritten) {
    // In address order, then a gap, then backwards, then at the same address
    // again, with every data length a move of the copy can end on; then the
    // same records over again, so that copies that wait on later records
    // overlap them. A line that is no plain record stops the decoder after
    // any number of them: what it took must be in the image, nothing after.
    const std::vector<std::pair<std::uint32_t, std::size_t>> records{
        {0x5000, 32}, {0x5020, 32}, {0x5040, 3}, {0x6000, 64}, {0x5FE0, 33}, {0x5FE0, 1},
        {0x6010, 7},  {0x6011, 15}, {0x7000, 2}, {0x7001, 31}, {0x7000, 16}, {0x6FFF, 63}};
    std::vector<std::string> lines;
    for (unsigned round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto [address, length] = records[(i * (round + 1)) % records.size()];
            lines.push_back(srec::recordLine(3, address, sampleBytes(length, round * 16 + static_cast<unsigned>(i))) +
                            "\n");
        }
    }
    const std::string stop = srec::recordLine(3, 0x5000, sampleBytes(32, 99)) + " \n";
    for (const auto& [name, decode] : decoders()) {
        for (std::size_t before = 0; before <= lines.size(); ++before) {
            std::string good;
            for (std::size_t i = 0; i < before; ++i) good += lines[i];
            const std::string text = good + stop + lines[0];
            const Outcome got = runDecoder(decode, text, text.size());
            EXPECT_EQ(got.taken, good.size()) << name << " " << before;
            EXPECT_TRUE(got.image == placedPieceByPiece(text, good.size())) << name << " " << before;
        }
    }
}

TEST(PlainRecords, DataThatReachesPastTheWindowEndIsLeftToThePieces) {
    // The careful way cuts it at the end; one that ends there is taken.
    const RomWindow top{0xFFFFFF00, 0xFFFFFFFF, 0x100};
    const std::string last = srec::recordLine(3, 0xFFFFFFE0, sampleBytes(32, 7)) + "\n";
    const std::string over = srec::recordLine(3, 0xFFFFFFF0, sampleBytes(32, 7)) + "\n";
    for (const auto& [name, decode] : decoders()) {
        const Outcome got = runDecoder(decode, last + over, last.size() + over.size(), false, top);
        EXPECT_EQ(got.taken, last.size()) << name;
        EXPECT_TRUE(got.image == placedPieceByPiece(last, last.size(), false, top)) << name;
    }
}

} // namespace
