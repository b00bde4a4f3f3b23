/*
 * Checks that utf8Text turns Shift-JIS into UTF-8: ASCII and control bytes pass through, and what
 * it cannot map becomes U+FFFD. A lead byte before a line end must not swallow the line feed.
 */
#include "text/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
    const char* name;
    // A std::string with an explicit length, because one row holds a NUL byte that would end a C
    // string early.
    std::string shiftJis;
    std::string utf8;
};

void PrintTo(const TextCase& row, std::ostream* os) { *os << row.name; }

class Utf8Text : public ::testing::TestWithParam<TextCase> {};

TEST_P(Utf8Text, IsTheTextsCharacters) { EXPECT_EQ(utf8Text(GetParam().shiftJis), GetParam().utf8); }

// 0x889F is 亜, a character no console text uses; 0xB1 is a half-width katakana.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Text,
    ::testing::Values(TextCase{"AsciiBellAndLineEndsAsTheyAre", std::string("\a\nSUM:FCBF  : 00BF\r\n\t\0~", 23), std::string("\a\nSUM:FCBF  : 00BF\r\n\t\0~", 23)},
                      TextCase{"CharactersBetweenAscii", "A\x95\xCF\x8A\xB7" "B\x81\x60" "C", "A変換B\uFF5EC"},
                      TextCase{"PairNotInTheTable", "\x88\x9F\x8F\x49", "\uFFFD終"},
                      TextCase{"HalfWidthKatakana", "\xB1\n", "\uFFFD\n"},
                      TextCase{"LeadByteBeforeALineEnd", "\x95\n", "\uFFFD\n"},
                      TextCase{"LeadByteAtTheEnd", "\x97\xB9\x95", "了\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
