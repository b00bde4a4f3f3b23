#include "platform/console_key.hpp"

#include <cstdio>

#include <windows.h>

#include "platform/windows/console_key_event.hpp"

namespace {

// The console's own input mode while a key is awaited, for the handler of
// Ctrl-Break and of the window being closed, which runs on a thread of its own.
HANDLE consoleInput = nullptr;
DWORD savedMode = 0;
volatile LONG modeChanged = 0;

void restoreConsoleMode() {
    if (InterlockedExchange(&modeChanged, 0) != 0) SetConsoleMode(consoleInput, savedMode);
}

// Puts the console back, then lets the event end the process as it would have.
BOOL WINAPI restoreOnEnd(DWORD) {
    restoreConsoleMode();
    return FALSE;
}

int readKeyEvent() {
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(consoleInput, &record, 1, &got)) return -1;
        if (got != 1 || record.EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        const int answer = answerFromKeyEvent(
            ConsoleKeyEvent{key.bKeyDown != FALSE, static_cast<char16_t>(key.uChar.UnicodeChar), key.wVirtualKeyCode});
        if (answer >= 0) return answer;
    }
}

// One key, without echo, without waiting for Enter and with Ctrl-C as a key
// (processed input off). Nothing is flushed: a key typed ahead is the answer.
int readConsoleInputKey(HANDLE input, DWORD mode) {
    consoleInput = input;
    savedMode = mode;
    SetConsoleCtrlHandler(restoreOnEnd, TRUE);
    InterlockedExchange(&modeChanged, 1);
    if (!SetConsoleMode(input,
                        mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT))) {
        InterlockedExchange(&modeChanged, 0);
    }
    const int key = readKeyEvent();
    restoreConsoleMode();
    SetConsoleCtrlHandler(restoreOnEnd, FALSE);
    return key;
}

} // namespace

int readConsoleKey() {
    std::fflush(stdout); // the question is out before its key is read
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) return readConsoleInputKey(input, mode);

    // Standard input is never read through its stream, so nothing is
    // discarded. From a file the answer is its first byte, and the position
    // that the file shares with the caller is put back after it (a batch
    // file's loop reads on from there); a pipe has no start and gives its
    // next byte.
    unsigned char c = 0;
    DWORD got = 0;
    const LARGE_INTEGER here{};
    LARGE_INTEGER position{};
    if (GetFileType(input) == FILE_TYPE_DISK && SetFilePointerEx(input, here, &position, FILE_CURRENT)) {
        OVERLAPPED atStart{};
        const bool read = ReadFile(input, &c, 1, &got, &atStart) && got == 1;
        SetFilePointerEx(input, position, nullptr, FILE_BEGIN);
        return read ? c : -1;
    }
    if (ReadFile(input, &c, 1, &got, nullptr) && got == 1) return c;
    return -1;
}
