#include "platform/windows/console_key_event.hpp"

namespace {

// Virtual-key codes of the keys that type nothing on their own.
bool changesKeyboardState(std::uint16_t key) {
    switch (key) {
    case 0x10: // Shift
    case 0x11: // Ctrl
    case 0x12: // Alt
    case 0x14: // Caps Lock
    case 0x5B: // left Windows key
    case 0x5C: // right Windows key
    case 0x90: // Num Lock
    case 0x91: // Scroll Lock
        return true;
    default:
        break;
    }
    return (key >= 0x15 && key <= 0x19)     // Kana, Junja, Final, Kanji
           || (key >= 0x1C && key <= 0x1F)  // Convert, Nonconvert, Accept, Mode change
           || (key >= 0xA0 && key <= 0xA5)  // left and right Shift, Ctrl, Alt
           || key == 0xE5                   // a key the input method is processing
           || (key >= 0xF0 && key <= 0xF6); // the Japanese keyboard's mode keys
}

} // namespace

int answerFromKeyEvent(const ConsoleKeyEvent& event) {
    if (!event.keyDown) return -1;
    if (event.character != 0) return event.character < 0x80 ? event.character : 0xFF;
    return changesKeyboardState(event.virtualKey) ? -1 : 0;
}
