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

struct VirtualKeyCase {
    std::uint16_t virtualKey;
    int answer;
};

void PrintTo(const VirtualKeyCase& row, std::ostream* os) { *os << "0x" << std::hex << row.virtualKey; }

class KeysThatTypeNothing : public ::testing::TestWithParam<VirtualKeyCase> {};

// A key down that types no character: the state keys at both ends of each
// of their ranges are passed over, and the key just outside a range is an
// extended key that answers.
TEST_P(KeysThatTypeNothing, ArePassedOverOnlyWhenTheyChangeTheKeyboardsState) {
    EXPECT_EQ(answerFromKeyEvent({true, 0, GetParam().virtualKey}), GetParam().answer);
}

constexpr int PASSED_OVER = -1;
constexpr int EXTENDED_KEY = 0;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    VirtualKeys, KeysThatTypeNothing,
    ::testing::Values(
        // Kana to Kanji, Convert to Mode change, the left and right Shift, Ctrl and Alt, the
        // input method's processing key, the Japanese keyboard's mode keys.
        VirtualKeyCase{0x15, PASSED_OVER}, VirtualKeyCase{0x19, PASSED_OVER}, VirtualKeyCase{0x1C, PASSED_OVER},
        VirtualKeyCase{0x1F, PASSED_OVER}, VirtualKeyCase{0xA0, PASSED_OVER}, VirtualKeyCase{0xA5, PASSED_OVER},
        VirtualKeyCase{0xE5, PASSED_OVER}, VirtualKeyCase{0xF0, PASSED_OVER}, VirtualKeyCase{0xF6, PASSED_OVER},
        // The Windows keys, Num Lock and Scroll Lock.
        VirtualKeyCase{0x5B, PASSED_OVER}, VirtualKeyCase{0x5C, PASSED_OVER}, VirtualKeyCase{0x90, PASSED_OVER},
        VirtualKeyCase{0x91, PASSED_OVER},
        // Their neighbours: Pause, the unassigned 0x1A, the Apps key, 0x8F, 0x92, 0x9F, Browser Back,
        // 0xE4, 0xE6, 0xEF, Attn.
        VirtualKeyCase{0x13, EXTENDED_KEY}, VirtualKeyCase{0x1A, EXTENDED_KEY}, VirtualKeyCase{0x5D, EXTENDED_KEY},
        VirtualKeyCase{0x8F, EXTENDED_KEY}, VirtualKeyCase{0x92, EXTENDED_KEY}, VirtualKeyCase{0x9F, EXTENDED_KEY},
        VirtualKeyCase{0xA6, EXTENDED_KEY}, VirtualKeyCase{0xE4, EXTENDED_KEY}, VirtualKeyCase{0xE6, EXTENDED_KEY},
        VirtualKeyCase{0xEF, EXTENDED_KEY}, VirtualKeyCase{0xF7, EXTENDED_KEY}));
// clang-format on

} // namespace
