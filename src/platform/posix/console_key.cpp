#include "platform/console_key.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal's own settings while a key is awaited, for the signal handler.
struct termios savedTerminal;
volatile std::sig_atomic_t terminalChanged = 0;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction previousActions[sizeof kEndingSignals / sizeof kEndingSignals[0]];

void restoreTerminal() {
    if (terminalChanged) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
}

// Puts the terminal back, then lets the signal end the process as it would have.
void onEndingSignal(int signal) {
    restoreTerminal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void catchEndingSignals() {
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        ::sigaction(kEndingSignals[i], &action, &previousActions[i]);
    }
}

void releaseEndingSignals() {
    for (std::size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    }
}

// Standard input left in non-blocking mode by someone else: wait for the key
// as a blocking read would.
bool waitForInput() {
    struct pollfd wanted {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (::poll(&wanted, 1, -1) >= 0) return true;
        if (errno != EINTR) return false;
    }
}

int readOneByte() {
    unsigned char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got == 1) return c;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitForInput()) continue;
        return -1; // end of input, or no usable standard input
    }
}

int readTerminalKey() {
    if (::tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return readOneByte();

    struct termios raw = savedTerminal;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    catchEndingSignals();
    terminalChanged = 1;
    // TCSANOW keeps what was typed ahead: a key pressed before the question is the answer.
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) terminalChanged = 0;
    const int key = readOneByte();
    restoreTerminal();
    releaseEndingSignals();
    return key;
}

} // namespace

int readConsoleKey() {
    std::fflush(stdout); // the question is on the screen before its key is read
    if (::isatty(STDIN_FILENO)) return readTerminalKey();
    // Standard input is never read through its stream, so going back to the
    // start discards nothing; from a regular file the answer is its first byte.
    ::lseek(STDIN_FILENO, 0, SEEK_SET);
    return readOneByte();
}
