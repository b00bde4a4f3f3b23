#include "platform/posix/whole_key.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeyCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const KeyCase& row, std::ostream* os) { *os << row.name; }

class WholeKey : public ::testing::TestWithParam<KeyCase> {};

// Every byte of the key is awaited, and none after its last.
TEST_P(WholeKey, IsWholeAtItsLastByteAndNotBefore) {
    const std::string& key = GetParam().bytes;
    for (std::size_t length = 1; length < key.size(); ++length) {
        EXPECT_FALSE(isWholeKey(key.substr(0, length))) << "whole after " << length << " bytes";
    }
    EXPECT_TRUE(isWholeKey(key));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, WholeKey,
    ::testing::Values(KeyCase{"SmallY", "y"}, KeyCase{"Enter", "\r"}, KeyCase{"CtrlC", "\x03"},
                      KeyCase{"ArrowUp", "\x1B[A"}, KeyCase{"ShiftArrowUp", "\x1B[1;2A"},
                      KeyCase{"F5", "\x1B[15~"}, KeyCase{"F1", "\x1BOP"}, KeyCase{"ArrowUpInApplicationMode", "\x1BOA"},
                      KeyCase{"Home", "\x1B[H"}, KeyCase{"End", "\x1B[F"}, KeyCase{"HomeOfTheLinuxConsole", "\x1B[1~"},
                      KeyCase{"F1OfTheLinuxConsole", "\x1B[[A"},
                      // A sequence of any length goes on up to its final byte.
                      KeyCase{"TenParameters", "\x1B[1;1;1;1;1;1;1;1;1;1A"},
                      KeyCase{"AThousandParameterBytes", "\x1B[" + std::string(1000, '9') + "~"},
                      // Older xterms send SS3 keys with parameters.
                      KeyCase{"F1WithAParameter", "\x1BO2P"}, KeyCase{"CtrlF1", "\x1BO1;5P"},
                      KeyCase{"ThreeEscapes", "\x1B\x1B\x1B"},
                      KeyCase{"AltX", "\x1Bx"}, KeyCase{"AltArrowUp", "\x1B\x1B[A"},
                      KeyCase{"AltFullWidthY", "\x1B\xEF\xBD\x99"},
                      KeyCase{"SmallEWithAcute", "\xC3\xA9"}, KeyCase{"FullWidthY", "\xEF\xBD\x99"},
                      KeyCase{"Emoji", "\xF0\x9F\x98\x80"},
                      KeyCase{"LastCodePoint", "\xF4\x8F\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(WholeKey, EndsAtAByteThatCannotGoOn) {
    // A character cut short, at each of its bytes.
    EXPECT_TRUE(isWholeKey("\xC3"
                           "A"));
    EXPECT_TRUE(isWholeKey("\xEF"
                           "A"));
    EXPECT_TRUE(isWholeKey("\xEF\xBD"
                           "A"));
    EXPECT_TRUE(isWholeKey("\xF0\x9F"
                           "A"));
    EXPECT_TRUE(isWholeKey("\x1B\xEF"
                           "A"));    // with Alt
    EXPECT_TRUE(isWholeKey("\x80")); // a byte that begins no character
    EXPECT_TRUE(isWholeKey("\xF5"));
    EXPECT_TRUE(isWholeKey("\xFF"));
    EXPECT_TRUE(isWholeKey("\x1B[1\x03")); // a control byte ends a sequence
}

} // namespace
