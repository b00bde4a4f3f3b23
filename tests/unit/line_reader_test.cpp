#include "front/line_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

// How a source from memory ends once its text is read.
enum class SourceEnd { End, Failure };

// Hands out text in reads of at most chunk bytes, then reports the end of
// the input or a failed read.
InputSource memorySource(std::string text, std::size_t chunk, SourceEnd end = SourceEnd::End) {
    auto at = std::make_shared<std::size_t>(0);
    return [text = std::move(text), chunk, end, at](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        const std::size_t n = std::min({capacity, chunk, text.size() - *at});
        if (n == 0) return end == SourceEnd::End ? 0 : -1;
        std::memcpy(buffer, text.data() + *at, n);
        *at += n;
        return static_cast<std::ptrdiff_t>(n);
    };
}

// The pieces the reader gives and the status it ends with.
struct Reading {
    Pieces pieces;
    LineStatus end;
};

Reading readAll(InputSource source) {
    LineReader reader(std::move(source));
    Reading reading;
    const char* line = nullptr;
    std::size_t length = 0;
    while ((reading.end = reader.next(line, length)) == LineStatus::Line) reading.pieces.emplace_back(line, length);
    return reading;
}

// The pieces of text, read in one go and in reads of a few bytes, which must agree.
Pieces piecesOf(const std::string& text) {
    const Reading whole = readAll(memorySource(text, SIZE_MAX));
    const Reading bitByBit = readAll(memorySource(text, 7));
    EXPECT_EQ(whole.end, LineStatus::End);
    EXPECT_EQ(bitByBit.end, LineStatus::End);
    EXPECT_EQ(whole.pieces, bitByBit.pieces);
    return whole.pieces;
}

TEST(LineReader, SplitsAtLineFeedsAndCarriageReturns) {
    EXPECT_EQ(piecesOf(""), Pieces{});
    EXPECT_EQ(piecesOf("S1\nS2\n"), (Pieces{"S1\n", "S2\n"}));
    EXPECT_EQ(piecesOf("S1\r\nS2"), (Pieces{"S1\r", "\n", "S2"}));
    EXPECT_EQ(piecesOf("S1\rS2\r"), (Pieces{"S1\r", "S2\r"}));
    EXPECT_EQ(piecesOf("\n\n"), (Pieces{"\n", "\n"}));
    EXPECT_EQ(piecesOf(std::string("a\0b\x1A\n\x1A", 6)), (Pieces{std::string("a\0b\x1A\n", 5), "\x1A"}));
}

TEST(LineReader, CutsLongLinesInto255CharacterPieces) {
    const std::string l254(254, 'A');
    EXPECT_EQ(piecesOf(l254 + "\n"), Pieces{l254 + "\n"});
    const std::string l255(255, 'B');
    EXPECT_EQ(piecesOf(l255 + "\n"), (Pieces{l255, "\n"}));
    const std::string l600(600, 'C');
    EXPECT_EQ(piecesOf(l600), (Pieces{l600.substr(0, 255), l600.substr(255, 255), l600.substr(510)}));
}

TEST(LineReader, PiecesStraddlingTheReadBufferComeWhole) {
    std::string text;
    Pieces expected;
    for (int i = 0; i < 20000; ++i) {
        std::string line = "S1" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x') + "\n";
        expected.push_back(line);
        text += line;
    }
    EXPECT_EQ(piecesOf(text), expected);
}

TEST(LineReader, AFailingReadIsAnError) {
    const Reading reading = readAll(memorySource("", SIZE_MAX, SourceEnd::Failure));
    EXPECT_EQ(reading.pieces, Pieces{});
    EXPECT_EQ(reading.end, LineStatus::ReadError);
}

// A read that fails after some lines came: the lines before it are handed
// over, the piece the failure cut off is not.
TEST(LineReader, AReadThatFailsAfterSomeLinesEndsWithAnError) {
    const Reading reading = readAll(memorySource("S1\nS2\r\nS3 cut off", 4, SourceEnd::Failure));
    EXPECT_EQ(reading.pieces, (Pieces{"S1\n", "S2\r", "\n"}));
    EXPECT_EQ(reading.end, LineStatus::ReadError);
}

} // namespace
