#include "platform/windows/console_key_event.hpp"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    const char* name;
    ConsoleKeyEvent event;
    int answer;
};

void PrintTo(const KeyCase& row, std::ostream* os) { *os << row.name; }

class ConsoleKeyEvents : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeyEvents, GiveTheirAnswer) { EXPECT_EQ(answerFromKeyEvent(GetParam().event), GetParam().answer); }

constexpr std::uint16_t VK_Y = 0x59;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleKeyEvents,
    ::testing::Values(KeyCase{"SmallY", {true, u'y', VK_Y}, 'y'}, KeyCase{"CapitalY", {true, u'Y', VK_Y}, 'Y'},
                      KeyCase{"N", {true, u'n', 0x4E}, 'n'}, KeyCase{"CtrlCIsAKey", {true, 0x03, 0x43}, 0x03},
                      KeyCase{"Enter", {true, u'\r', 0x0D}, '\r'}, KeyCase{"Escape", {true, 0x1B, 0x1B}, 0x1B},
                      KeyCase{"ReleaseOfEnterTypedAhead", {false, u'\r', 0x0D}, -1},
                      KeyCase{"ReleaseOfY", {false, u'y', VK_Y}, -1}, KeyCase{"ShiftAlone", {true, 0, 0x10}, -1},
                      KeyCase{"CtrlAlone", {true, 0, 0x11}, -1}, KeyCase{"AltAlone", {true, 0, 0x12}, -1},
                      KeyCase{"LeftShift", {true, 0, 0xA0}, -1}, KeyCase{"CapsLock", {true, 0, 0x14}, -1},
                      KeyCase{"InputMethodKanji", {true, 0, 0x19}, -1},
                      KeyCase{"InputMethodProcessing", {true, 0, 0xE5}, -1},
                      KeyCase{"ArrowIsAnExtendedKey", {true, 0, 0x26}, 0}, KeyCase{"FunctionKey", {true, 0, 0x70}, 0},
                      KeyCase{"FullWidthYIsNoYes", {true, u'\uFF59', VK_Y}, 0xFF},
                      KeyCase{"LatinSmallYWithAcute", {true, u'\u00FD', VK_Y}, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
