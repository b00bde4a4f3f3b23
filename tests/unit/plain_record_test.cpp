// The quick way through plain records must give exactly what the line pieces
// and decodeRecordLine give, and leave every other line to them. Checked for
// each decoder the processor runs (AVX2 works sixteen pairs at a time, so
// faults would hide at particular lengths and positions).

#include "srecord/plain_record.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "srecord/record_decoder.hpp"
#include "srecord_builder.hpp"

namespace {

using srec::sampleBytes;

const RomWindow WINDOW{0x00001000, 0x0001FFFF, 0x0001F000};

std::vector<std::pair<const char*, PlainRecordsDecoder>> decoders() {
    std::vector<std::pair<const char*, PlainRecordsDecoder>> all{{"portable", decodePlainRecordsPortably}};
    if (avx2PlainRecordsDecoder() != nullptr) all.emplace_back("avx2", avx2PlainRecordsDecoder());
    return all;
}

// Address and byte of every byte placed, in the order placed.
using Placed = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

struct Outcome {
    std::size_t taken;
    Placed placed;
};

Outcome runDecoder(PlainRecordsDecoder decode, const std::string& text, std::size_t available, bool twos = false,
                   const RomWindow& window = WINDOW) {
    PlainBatch batch;
    Outcome outcome{decode(text.data(), available, window, twos, batch), {}};
    for (std::size_t r = 0; r < batch.runCount; ++r) {
        const PlainRun& run = batch.runs[r];
        for (std::uint32_t i = 0; i < run.length; ++i) outcome.placed.emplace_back(run.address + i, batch.data[run.at + i]);
    }
    return outcome;
}

// What the line pieces of text[0, taken) and decodeRecordLine place; every
// piece must be a good record or a lone line end.
Placed placedPieceByPiece(const std::string& text, std::size_t taken, bool twos = false,
                          const RomWindow& window = WINDOW) {
    Placed placed;
    std::size_t at = 0;
    while (at < taken) {
        std::size_t end = text.find_first_of("\r\n", at);
        EXPECT_NE(end, std::string::npos);
        const std::size_t length = end + 1 - at;
        if (length > 1) {
            const DecodedRecord r = decodeRecordLine(text.data() + at, length, window, twos);
            EXPECT_EQ(r.kind, RecordKind::Data) << text.substr(at, length);
            for (int i = 0; i < r.dataRead; ++i) placed.emplace_back(r.address + static_cast<std::uint32_t>(i), r.data[i]);
        }
        at = end + 1;
    }
    EXPECT_EQ(at, taken);
    return placed;
}

TEST(PlainRecords, EveryLengthOfEveryTypeUnderBothRulesAndLineEnds) {
    for (const auto& [name, decode] : decoders()) {
        for (int type = 1; type <= 3; ++type) {
            for (std::size_t n = 1; n <= 64; ++n) {
                for (const bool twos : {false, true}) {
                    for (const char* end : {"\n", "\r", "\r\n"}) {
                        const std::string text =
                            srec::recordLine(type, 0x1234, sampleBytes(n, static_cast<unsigned>(type)),
                                             twos ? srec::TWOS_COMPLEMENT : srec::LineShape{}) + end;
                        const Outcome got = runDecoder(decode, text, text.size(), twos);
                        ASSERT_EQ(got.taken, text.size()) << name << " " << text;
                        EXPECT_EQ(got.placed, placedPieceByPiece(text, text.size(), twos)) << name << " " << text;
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
                    EXPECT_TRUE(got.placed.empty()) << name << " " << at << " " << static_cast<int>(bad);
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
        s3 + " \n",                                   // something after the checksum
        s3 + "0\n",                                   // one digit more
        s3,                                           // no line end yet
        s3.substr(0, s3.size() - 1) + "\n",           // one digit short
        wrongSum + "\n",
        lowerCase + "\n",
        "s3" + s3.substr(2) + "\n",
        "S5" + s3.substr(2) + "\n",
        "S0" + s3.substr(2) + "\n",
        srec::recordLine(3, 0x0FFF, sampleBytes(16, 1)) + "\n",      // below the window
        srec::recordLine(3, 0x00020000, sampleBytes(16, 1)) + "\n",  // above it
        srec::recordLine(3, 0x2000, sampleBytes(65, 1)) + "\n",      // 65 data bytes
        "S30520000000DA\n",                                      // no data byte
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
        EXPECT_EQ(got.placed, placedPieceByPiece(text, stop)) << name;
    }
}

TEST(PlainRecords, RecordsThatFollowEachOtherFormOneRunOthersStartANewOne) {
    // In address order, then a gap, then backwards, then at the same address again.
    const std::vector<std::uint32_t> addresses{0x5000, 0x5020, 0x5040, 0x6000, 0x5FE0, 0x5FE0, 0x6000};
    std::string text;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        text += srec::recordLine(3, addresses[i], sampleBytes(32, static_cast<unsigned>(i))) + "\n";
    }
    for (const auto& [name, decode] : decoders()) {
        PlainBatch batch;
        EXPECT_EQ(decode(text.data(), text.size(), WINDOW, false, batch), text.size()) << name;
        ASSERT_EQ(batch.runCount, 4u) << name; // 5000-505F, 6000-607F, 5FE0-5FFF, 5FE0-601F
        EXPECT_EQ(batch.runs[0].address, 0x5000u);
        EXPECT_EQ(batch.runs[0].length, 96u);
        EXPECT_EQ(batch.runs[1].address, 0x6000u);
        EXPECT_EQ(batch.runs[2].address, 0x5FE0u);
        EXPECT_EQ(batch.runs[3].length, 64u);
        EXPECT_EQ(runDecoder(decode, text, text.size()).placed, placedPieceByPiece(text, text.size())) << name;
    }
}

TEST(PlainRecords, AFullBatchStopsAtALineEndAndTheNextCallGoesOn) {
    std::string text;
    for (std::uint32_t i = 0; i < 1200; ++i) {
        // First records in pairs with gaps between, so that runs fill up,
        // then one long run, so that data fills up.
        const std::uint32_t address = i < 400 ? 0x1000 + 64 * i + 32 * (i % 2) : 0x8000 + 32 * (i - 400);
        text += srec::recordLine(2, address, sampleBytes(32, i)) + "\n";
    }
    for (const auto& [name, decode] : decoders()) {
        Placed placed;
        std::size_t at = 0;
        int calls = 0;
        while (at < text.size()) {
            const Outcome got = runDecoder(decode, text.substr(at), text.size() - at);
            ASSERT_GT(got.taken, 0u) << name;
            EXPECT_EQ(text[at + got.taken - 1], '\n') << name;
            placed.insert(placed.end(), got.placed.begin(), got.placed.end());
            at += got.taken;
            ++calls;
        }
        EXPECT_GT(calls, 2) << name;
        EXPECT_EQ(placed, placedPieceByPiece(text, text.size())) << name;
    }
}

TEST(PlainRecords, ARecordAtTheWindowEndIsTakenWhole) {
    // Bytes past the end are dropped when placed, as for any good record.
    const RomWindow top{0xFFFFFF00, 0xFFFFFFFF, 0x100};
    const std::string text = srec::recordLine(3, 0xFFFFFFF0, sampleBytes(32, 7)) + "\n";
    for (const auto& [name, decode] : decoders()) {
        const Outcome got = runDecoder(decode, text, text.size(), false, top);
        EXPECT_EQ(got.taken, text.size()) << name;
        EXPECT_EQ(got.placed.size(), 32u) << name;
        EXPECT_EQ(got.placed, placedPieceByPiece(text, text.size(), false, top)) << name;
    }
}

} // namespace
