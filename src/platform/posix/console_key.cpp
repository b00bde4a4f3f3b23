#include "platform/console_key.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/ending_signals.hpp"
#include "platform/posix/read_retried.hpp"
#include "platform/posix/whole_key.hpp"

namespace {

// The terminal's own settings while a key is awaited, for the signal
// handler, which reads them only once they are complete.
struct termios savedTerminal;
struct termios singleKeyTerminal;
volatile std::sig_atomic_t terminalChanged = 0;

// Async-signal-safe, and harmless when the terminal is already back.
void restoreTerminal() {
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
}

// TCSANOW keeps what was typed ahead: a key pressed before the question is the answer.
void takeSingleKeyMode() {
    terminalChanged = 1;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &singleKeyTerminal) != 0) terminalChanged = 0;
}

// Once continued after a stop: the single keys again, where the process is
// the terminal's foreground job. Continued in the background it leaves the
// terminal to the shell; its read then stops it again, and the next continue
// finds it in the foreground.
void takeSingleKeyModeInForeground() {
    if (::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) takeSingleKeyMode();
}

// Waits until standard input has something to read, for at most timeoutMs
// milliseconds (-1: as long as it takes); false when nothing came.
bool waitForInput(int timeoutMs) {
    struct pollfd wanted {
        STDIN_FILENO, POLLIN, 0
    };
    for (;;) {
        const int ready = ::poll(&wanted, 1, timeoutMs);
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return false;
    }
}

// Which byte of standard input readOneByte takes.
enum class ByteWanted {
    Next,
    // The first byte of a file, read at offset 0 without moving the position
    // that standard input shares with the caller: a shell's `while read`
    // loop over the same file goes on where it was. Where standard input has
    // no offsets (a pipe, a socket), its next byte.
    First,
};

int readOneByte(ByteWanted wanted = ByteWanted::Next) {
    unsigned char c = 0;
    for (;;) {
        const ssize_t got = readRetried(STDIN_FILENO, &c, 1, wanted == ByteWanted::First ? 0 : -1);
        if (got == 1) return c;
        if (got < 0 && wanted == ByteWanted::First) {
            wanted = ByteWanted::Next;
            continue;
        }
        // Standard input left in non-blocking mode by someone else: wait for
        // the key as a blocking read would.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitForInput(-1)) continue;
        return -1; // end of input, or no usable standard input
    }
}

// The bytes of one key reach the terminal together: after the first, each
// next one is awaited only a moment, so that a lone Escape answers at once
// and a key typed after the answer stays unread.
constexpr int NEXT_BYTE_WAIT_MS = 100;

int readNextByteOfKey() { return waitForInput(NEXT_BYTE_WAIT_MS) ? readOneByte() : -1; }

// Reads every byte of the key, so that nothing of an arrow key or of a
// character of several bytes is left for the shell; answers with its first.
int readWholeKey() {
    const int first = readOneByte();
    if (first < 0) return first;
    std::string key(1, static_cast<char>(first));
    while (!isWholeKey(key)) {
        const int next = readNextByteOfKey();
        if (next < 0) break;
        key += static_cast<char>(next);
    }
    return first;
}

int readTerminalKey() {
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return readOneByte();

    singleKeyTerminal = savedTerminal;
    singleKeyTerminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    singleKeyTerminal.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    singleKeyTerminal.c_cc[VMIN] = 1;
    singleKeyTerminal.c_cc[VTIME] = 0;

    // Every signal that ends or stops the process finds the terminal given
    // back; once continued, the program takes its single keys again.
    catchStoppingSignals(restoreTerminal, takeSingleKeyModeInForeground);
    takeSingleKeyMode();
    const int key = readWholeKey();
    releaseStoppingSignals();
    return key;
}

} // namespace

int readConsoleKey() {
    std::fflush(stdout); // the question is on the screen before its key is read
    if (::isatty(STDIN_FILENO)) return readTerminalKey();
    // Standard input is never read through its stream, so its first byte is
    // there to be read however much a caller has read before.
    return readOneByte(ByteWanted::First);
}
