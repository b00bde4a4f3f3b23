#pragma once

#include <cstdint>

// One event of the console's input, as much of it as the question's answer
// needs: whether a key went down, the character it types (0 for none) and
// its virtual-key code.
struct ConsoleKeyEvent {
    bool keyDown = false;
    char16_t character = 0;
    std::uint16_t virtualKey = 0;
};

// The answer that an event gives, as the key reader returns it: the
// character of a key that types an ASCII one (Ctrl-C is 0x03), 0xFF for any
// other character, 0 for a key that types none (an arrow or a function key:
// the first code of an extended key). -1 when the event is no answer: a key
// released, or a key that only changes the keyboard's state (Shift, Ctrl,
// Alt, a lock key, the input method's keys), which the user presses on the
// way to a real key.
int answerFromKeyEvent(const ConsoleKeyEvent& event);
