#include "platform/posix/ending_signals.hpp"

#include <atomic>
#include <cerrno>

namespace {

// Every standard signal whose default action is to end the process (with or
// without a core file); the real-time signals are added where the system has them.
constexpr int STANDARD_ENDING_SIGNALS[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

// The signals that the instruction which runs raises itself. POSIX leaves
// undefined what one does while it is blocked; Linux ends the process
// without its handler.
constexpr int FAULT_SIGNALS[] = {
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
#if defined(SIGEMT)
    SIGEMT,
#endif
};

constexpr int STOPPING_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

struct SignalSets {
    int ending[NSIG];
    int endingCount;
    sigset_t held;    // the ending signals but those of a fault
    sigset_t handled; // the ending and the stopping ones: none interrupts the handler
};

SignalSets makeSets() {
    SignalSets sets{};
    sigemptyset(&sets.held);
    sigemptyset(&sets.handled);
    auto add = [&sets](int signal) {
        if (signal <= 0 || signal >= NSIG || sigismember(&sets.handled, signal) == 1) return;
        sigaddset(&sets.handled, signal);
        sigaddset(&sets.held, signal);
        sets.ending[sets.endingCount++] = signal;
    };
    for (int signal : STANDARD_ENDING_SIGNALS) add(signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) add(signal);
#endif
    for (int signal : FAULT_SIGNALS) sigdelset(&sets.held, signal);
    for (int signal : STOPPING_SIGNALS) sigaddset(&sets.handled, signal);
    return sets;
}

const SignalSets SETS = makeSets();

using RunHandler = void (*)(int);
using TerminalStep = void (*)();
static_assert(std::atomic<RunHandler>::is_always_lock_free && std::atomic<TerminalStep>::is_always_lock_free,
              "a signal handler reads these");

// What the handler calls, changed outside it at any moment.
std::atomic<RunHandler> runHandler{nullptr};
std::atomic<TerminalStep> giveBackTerminal{nullptr};
std::atomic<TerminalStep> takeTerminalAgain{nullptr};

// Both actions are complete before the first handler is installed; the
// handler only reads them.
struct sigaction caughtAction {};
struct sigaction defaultAction {};

// Outside the handler only.
bool endingCaught = false;
bool stoppingCaught[NSIG] = {};

bool isStopping(int signal) { return signal == SIGTSTP || signal == SIGTTIN || signal == SIGTTOU; }

// Stops the process as the signal does by default; returns once it is continued.
void stopAsByDefault(int signal) {
    ::sigaction(signal, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::sigprocmask(SIG_BLOCK, &only, nullptr);
    ::sigaction(signal, &caughtAction, nullptr);
}

void onSignal(int signal) {
    const int savedErrno = errno;
    if (const TerminalStep giveBack = giveBackTerminal.load()) giveBack();
    if (isStopping(signal)) {
        stopAsByDefault(signal);
        if (const TerminalStep takeAgain = takeTerminalAgain.load()) takeAgain();
    } else {
        if (const RunHandler handler = runHandler.load()) handler(signal);
        endBySignal(signal);
    }
    errno = savedErrno;
}

void buildActions() {
    caughtAction.sa_handler = onSignal;
    caughtAction.sa_mask = SETS.handled;
    caughtAction.sa_flags = SA_RESTART;
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
}

// Installs the handler on each signal with one call, which tells the action
// it had; where that was not the default, it is put back. Meanwhile the
// signals wait, so that one that is to stay ignored is never caught.
void catchWhereDefault(const int* signals, int count, bool* caught) {
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &SETS.handled, &previousMask);
    for (int i = 0; i < count; ++i) {
        const int signal = signals[i];
        struct sigaction before {};
        if (::sigaction(signal, &caughtAction, &before) != 0) continue;
        const bool wasDefault = (before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_DFL;
        if (!wasDefault) ::sigaction(signal, &before, nullptr);
        if (caught != nullptr) caught[signal] = wasDefault;
    }
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
}

void catchEndingSignalsOnce() {
    if (endingCaught) return;
    endingCaught = true;
    buildActions();
    catchWhereDefault(SETS.ending, SETS.endingCount, nullptr);
}

} // namespace

void catchEndingSignals(void (*handler)(int)) {
    runHandler.store(handler);
    catchEndingSignalsOnce();
}

void releaseEndingSignals() { runHandler.store(nullptr); }

void endBySignal(int signal) {
    ::sigaction(signal, &defaultAction, nullptr);
    // Blocked while the handler runs, the signal is delivered when it returns.
    ::raise(signal);
}

void catchStoppingSignals(void (*giveBack)(), void (*takeAgain)()) {
    giveBackTerminal.store(giveBack);
    takeTerminalAgain.store(takeAgain);
    catchEndingSignalsOnce();
    catchWhereDefault(STOPPING_SIGNALS, static_cast<int>(sizeof STOPPING_SIGNALS / sizeof STOPPING_SIGNALS[0]),
                      stoppingCaught);
}

void releaseStoppingSignals() {
    // A stop from here on gives the terminal back and takes it no more.
    takeTerminalAgain.store(nullptr);
    if (const TerminalStep giveBack = giveBackTerminal.load()) giveBack();
    giveBackTerminal.store(nullptr);
    for (int signal : STOPPING_SIGNALS) {
        if (stoppingCaught[signal]) ::sigaction(signal, &defaultAction, nullptr);
        stoppingCaught[signal] = false;
    }
}

EndingSignalsHeld::EndingSignalsHeld() { ::sigprocmask(SIG_BLOCK, &SETS.held, &previous_); }

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
