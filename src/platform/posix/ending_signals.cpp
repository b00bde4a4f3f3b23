#include "platform/posix/ending_signals.hpp"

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

EndingSignals makeList() {
    EndingSignals list{};
    sigset_t seen;
    sigemptyset(&seen);
    auto add = [&list, &seen](int signal) {
        if (signal <= 0 || signal >= NSIG || sigismember(&seen, signal) == 1) return;
        sigaddset(&seen, signal);
        list.numbers[list.count++] = signal;
    };
    for (int signal : STANDARD_ENDING_SIGNALS) add(signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) add(signal);
#endif
    return list;
}

bool caught[NSIG] = {};
struct sigaction previousActions[NSIG];

} // namespace

const EndingSignals& endingSignals() {
    static const EndingSignals list = makeList();
    return list;
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    const EndingSignals& list = endingSignals();
    for (int i = 0; i < list.count; ++i) sigaddset(&set, list.numbers[i]);
    return set;
}

void catchEndingSignals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = endingSignalSet();
    const EndingSignals& list = endingSignals();
    for (int i = 0; i < list.count; ++i) {
        const int signal = list.numbers[i];
        struct sigaction current {};
        // Only a signal that would end the process as it stands: one that is
        // ignored, or caught by someone else, is left as it is.
        if (caught[signal] || ::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            current.sa_handler != SIG_DFL) {
            continue;
        }
        caught[signal] = ::sigaction(signal, &action, &previousActions[signal]) == 0;
    }
}

void releaseEndingSignals() {
    const EndingSignals& list = endingSignals();
    for (int i = 0; i < list.count; ++i) {
        const int signal = list.numbers[i];
        if (caught[signal]) ::sigaction(signal, &previousActions[signal], nullptr);
        caught[signal] = false;
    }
}

void endBySignal(int signal) {
    ::signal(signal, SIG_DFL);
    // Blocked while the handler runs, the signal is delivered when it returns.
    ::raise(signal);
}

EndingSignalsHeld::EndingSignalsHeld() {
    const sigset_t set = endingSignalSet();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
