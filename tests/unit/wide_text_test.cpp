/*
 * Checks the conversion between UTF-16 names and their narrow form in both directions. The narrow
 * form is UTF-8, except that a lone surrogate is also encoded, in three bytes, so such a name
 * survives the round trip. Narrow bytes that fit neither form are replaced by U+FFFD, and that
 * loss cannot be undone.
 */
#include "platform/windows/wide_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WideCase {
    const char* name;
    std::u16string wide;
    // 0xD83D alone becomes ED A0 BD, but as part of a pair it joins its partner in one four-byte
    // form.
    std::string narrow;
};

void PrintTo(const WideCase& row, std::ostream* os) { *os << row.name; }

class WideText : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideText, GoesToNarrowAndBackUnchanged) {
    EXPECT_EQ(narrowFromWide(GetParam().wide), GetParam().narrow);
    EXPECT_EQ(wideFromNarrow(GetParam().narrow), GetParam().wide);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, WideText,
                         ::testing::Values(WideCase{"Ascii", u"C:\\rom.bin", "C:\\rom.bin"}, WideCase{"Empty", u"", ""},
                                           WideCase{"TwoByteForm", u"\u00e9t\u00e9.mot", "\xc3\xa9t\xc3\xa9.mot"},
                                           WideCase{"Japanese", u"\u5909\u63db.bin", "\xe5\xa4\x89\xe6\x8f\x9b.bin"},
                                           WideCase{"SurrogatePair", u"\U0001F4BE.bin", "\xf0\x9f\x92\xbe.bin"},
                                           WideCase{"LoneHighSurrogate", std::u16string(u"a") + char16_t(0xD83D) + u"b",
                                                    "a\xed\xa0\xbd"
                                                    "b"},
                                           WideCase{"LoneLowSurrogateLast", std::u16string(u"a") + char16_t(0xDCBE),
                                                    "a\xed\xb2\xbe"},
                                           WideCase{"HighestCodePoint", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(NarrowText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    // The literal is split because \xff would otherwise take the b as another hexadecimal digit.
    EXPECT_EQ(wideFromNarrow("a\xff"
                             "b"),
              u"a\uFFFDb");
    EXPECT_EQ(wideFromNarrow("\xc3"), u"\uFFFD");           // cut short at the end
    EXPECT_EQ(wideFromNarrow("\xc0\xaf"), u"\uFFFD\uFFFD"); // overlong form of '/'
    // The two bytes of the unfinished character give one U+FFFD each, and the x that broke it off
    // is kept.
    EXPECT_EQ(wideFromNarrow("\xe5\xa4"
                             "x"),
              u"\uFFFD\uFFFDx");                                                // a trail byte missing
    EXPECT_EQ(wideFromNarrow("\xf4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD"); // past U+10FFFF
}

} // namespace
