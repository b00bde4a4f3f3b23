#pragma once

#include <csignal>

// The signals that end the process unless a handler catches them: those of a
// terminal, a build system, a timer, a limit, a fault and the real-time ones.
// SIGKILL and SIGSTOP cannot be caught and are not among them.
struct EndingSignals {
    int numbers[NSIG];
    int count;
};

// The list, made once; safe to read from a signal handler afterwards.
const EndingSignals& endingSignals();

// Every ending signal in one set, for a handler's mask or sigprocmask.
sigset_t endingSignalSet();

// Catches every ending signal whose action is the default, so that handler
// runs first; one that is ignored (nohup) or caught by someone else is left as
// it is. The handler must end with endBySignal.
void catchEndingSignals(void (*handler)(int));

// Gives the signals caught by catchEndingSignals their default action back.
void releaseEndingSignals();

// From a handler: ends the process by the signal, as it would have ended
// without the handler. A fault (SIGSEGV, SIGBUS, ...) ends it as soon as the
// handler returns and the faulting instruction runs again.
void endBySignal(int signal);

// Holds every ending signal back for its lifetime, so that the steps between
// its start and its end are never split by one of them: they act once it ends.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};
