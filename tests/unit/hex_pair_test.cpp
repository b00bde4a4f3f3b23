/*
 * Checks readHexPair by both its result and where it leaves the cursor, over a table of short
 * lines and then at the end of a line.
 */
#include "srecord/hex_pair.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PairCase {
    std::string line;
    // The byte, 0 to 255, or -1 for a failed read, which no byte can equal.
    int value;
    // A rejected character counts as read: "G0" stops at 1, "Fa" at 2.
    std::size_t positionAfter;
};

class HexPairCases : public ::testing::TestWithParam<PairCase> {};

TEST_P(HexPairCases, ValueAndCursorMove) {
    const PairCase& c = GetParam();
    LineCursor cursor{c.line.data(), c.line.size()};
    EXPECT_EQ(readHexPair(cursor), c.value) << c.line;
    EXPECT_EQ(cursor.position, c.positionAfter) << c.line;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, HexPairCases,
    ::testing::Values(PairCase{"00", 0, 2}, PairCase{"FF", 255, 2}, PairCase{"9A", 0x9A, 2},
                      PairCase{"A0x", 0xA0, 2},
                      // Lower case, blanks and zero bytes are not digits.
                      PairCase{"aF", -1, 1}, PairCase{"Fa", -1, 2}, PairCase{" 1", -1, 1},
                      PairCase{std::string("\0" "1", 2), -1, 1}, PairCase{std::string("1\0", 2), -1, 2},
                      PairCase{"G0", -1, 1},
                      // The end of the line fails without moving the cursor.
                      PairCase{"", -1, 0}, PairCase{"F", -1, 1}));
// clang-format on

TEST(HexPair, TheCursorNeverPassesTheEndOfTheLine) {
    const std::string line = "AB";
    // The length leaves out the B, which is still in memory, so reading beyond it would give 0xAB,
    // not -1.
    LineCursor cursor{line.data(), 1};
    EXPECT_EQ(readHexPair(cursor), -1);
    EXPECT_EQ(cursor.position, 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readHexPair(cursor), -1);
    EXPECT_EQ(cursor.position, 1u);
}

} // namespace
