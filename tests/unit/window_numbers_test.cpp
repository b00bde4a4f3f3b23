/*
 * Checks how the text of a ROM option becomes a window, in three steps: readWindowNumbers parses
 * it, applyWindowNumbers lays the result over an earlier window, and checkWindow judges the
 * outcome. A start followed by a comma takes the end from the text, or keeps the earlier end if no
 * number follows, and the size is worked out from both. A start without a comma gets a size of
 * 0x20000. If no start can be read, the earlier window stays.
 */
#include "front/window_numbers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WindowCase {
    const char* text; // what follows "ROM="
    // The size is end - start + 1 in 32 bits, so 0,FFFFFFFF wraps to 0.
    std::uint32_t start, end, size;
    // An end not above the start is an AddressError whatever the size: 100,100 has size 1 and
    // still gets it. Otherwise the size must lie from 0x10 to 0xFFFFFF.
    WindowCheck check;
};

class WindowFromText : public ::testing::TestWithParam<WindowCase> {};

TEST_P(WindowFromText, GivesTheWindowLineValuesAndVerdict) {
    const WindowCase& c = GetParam();
    const RomWindow window = applyWindowNumbers(RomWindow{}, readWindowNumbers(c.text));
    EXPECT_EQ(window.start, c.start) << c.text;
    EXPECT_EQ(window.end, c.end) << c.text;
    EXPECT_EQ(window.size, c.size) << c.text;
    EXPECT_EQ(checkWindow(window), c.check) << c.text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowFromText,
    ::testing::Values(
        WindowCase{"18000,2FFFF", 0x18000, 0x2FFFF, 0x18000, WindowCheck::Valid},
        WindowCase{"18000", 0x18000, 0x37FFF, 0x20000, WindowCheck::Valid},
        WindowCase{"18000-2FFFF", 0x18000, 0x37FFF, 0x20000, WindowCheck::Valid},
        WindowCase{"18000 2FFFF", 0x18000, 0x37FFF, 0x20000, WindowCheck::Valid},
        WindowCase{"100,100", 0x100, 0x100, 1, WindowCheck::AddressError},
        WindowCase{"0,E", 0, 0xE, 0xF, WindowCheck::SizeError},
        WindowCase{"0,F", 0, 0xF, 0x10, WindowCheck::Valid},
        WindowCase{"0,FFFFFE", 0, 0xFFFFFE, 0xFFFFFF, WindowCheck::Valid},
        WindowCase{"0,FFFFFF", 0, 0xFFFFFF, 0x1000000, WindowCheck::SizeError},
        WindowCase{"0,ffff", 0, 0xFFFF, 0x10000, WindowCheck::Valid},
        WindowCase{",FFFF", 0, 0x1FFFF, 0x20000, WindowCheck::Valid},
        WindowCase{"18000,", 0x18000, 0x1FFFF, 0x8000, WindowCheck::Valid},
        WindowCase{"", 0, 0x1FFFF, 0x20000, WindowCheck::Valid},
        WindowCase{"0x18000,0x2FFFF", 0x18000, 0x2FFFF, 0x18000, WindowCheck::Valid},
        WindowCase{"0X18000,0X2FFFF", 0x18000, 0x2FFFF, 0x18000, WindowCheck::Valid},
        WindowCase{"18000, 2FFFF", 0x18000, 0x2FFFF, 0x18000, WindowCheck::Valid},
        WindowCase{" \t18000,\t2FFFF", 0x18000, 0x2FFFF, 0x18000, WindowCheck::Valid},
        WindowCase{"000000018000,2FFFF", 0x18000, 0x2FFFF, 0x18000, WindowCheck::Valid},
        WindowCase{"123456789,FFFF", 0x7FFFFFFF, 0xFFFF, 0x80010001, WindowCheck::AddressError},
        WindowCase{"1234567890,FFFF", 0x7FFFFFFF, 0x8001FFFE, 0x20000, WindowCheck::Valid},
        WindowCase{"-1", 0xFFFFFFFF, 0x1FFFE, 0x20000, WindowCheck::AddressError},
        WindowCase{"-123456789,0", 0x80000000, 0, 0x80000001, WindowCheck::AddressError},
        WindowCase{"+18000,+2FFFF", 0x18000, 0x2FFFF, 0x18000, WindowCheck::Valid},
        WindowCase{"0,FFFFFFFF", 0, 0xFFFFFFFF, 0, WindowCheck::SizeError},
        WindowCase{"FF000001,FFFFFFFF", 0xFF000001, 0xFFFFFFFF, 0xFFFFFF, WindowCheck::Valid},
        // A 0x with no digit behind it is the number 0; the x is the separator.
        WindowCase{"0x,FFFF", 0, 0x1FFFF, 0x20000, WindowCheck::Valid},
        WindowCase{"-,FFFF", 0, 0x1FFFF, 0x20000, WindowCheck::Valid},
        WindowCase{"18000,zz", 0x18000, 0x1FFFF, 0x8000, WindowCheck::Valid}));
// clang-format on

TEST(WindowNumbers, AbsentFieldsKeepThePreviousWindow) {
    RomWindow earlier;
    earlier.start = 0;
    earlier.end = 0xFFFF;
    earlier.size = 0x10000;
    // The separator of the earlier option does not carry over.
    const RomWindow later = applyWindowNumbers(earlier, readWindowNumbers("18000"));
    EXPECT_EQ(later.start, 0x18000u);
    // 0x18000 + 0x20000 - 1: the earlier size of 0x10000 plays no part.
    EXPECT_EQ(later.end, 0x37FFFu);
    EXPECT_EQ(later.size, 0x20000u);

    const RomWindow endOnly = applyWindowNumbers(earlier, readWindowNumbers("100,"));
    EXPECT_EQ(endOnly.end, 0xFFFFu);
    // 0xFFFF - 0x100 + 1, since the comma makes the size follow from the earlier end.
    EXPECT_EQ(endOnly.size, 0xFF00u);
}

TEST(WindowNumbers, OverflowEndsTheNumberRightAfterTheCarryingDigit) {
    // The first eight digits fill 32 bits; the 9 overflows, is consumed and sets the value to
    // 0x7FFFFFFF. The number still counts as read, and AB is left for the caller.
    const HexNumber n = readWindowNumber("123456789AB");
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.value, 0x7FFFFFFFu);
    EXPECT_EQ(std::string(n.rest), "AB");

    // Leading zeros carry nothing out, so overflow depends on the value and not on the count of
    // digits.
    const HexNumber zeros = readWindowNumber("00000000000000FFFFFFFF,");
    ASSERT_TRUE(zeros.ok);
    EXPECT_EQ(zeros.value, 0xFFFFFFFFu);
    EXPECT_EQ(std::string(zeros.rest), ",");
}

TEST(WindowNumbers, ANumberWithoutDigitFails) {
    // A sign or a space alone is no number, and neither is x without a 0 before it.
    for (const char* text : {"", " ", "+", "-", "x", ",1", "G"}) {
        EXPECT_FALSE(readWindowNumber(text).ok) << '"' << text << '"';
    }
}

} // namespace
