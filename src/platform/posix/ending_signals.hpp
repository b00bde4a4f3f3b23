#pragma once

#include <csignal>

// The signals that end the process unless a handler catches them (those of a
// terminal, a build system, a timer, a limit, a fault and the real-time
// ones), and the three that stop it from outside (SIGTSTP, SIGTTIN, SIGTTOU).
// One handler takes them all, by one rule: a signal is caught where its
// action is the default when it is first caught. One that is ignored (nohup,
// trap '' TERM) stays ignored, and one that a runtime loaded into the
// program has taken before it (a sanitizer's) stays that runtime's. SIGKILL
// and SIGSTOP cannot be caught.
//
// The ending signals are caught once for the rest of the process; while
// nothing has asked for a handler they end it at once, as they would by
// default. The stopping signals are caught only while a terminal is given
// back on a stop (catchStoppingSignals).

// From here on an ending signal runs handler first; it must end with
// endBySignal. Another call takes the place of the handler before it.
void catchEndingSignals(void (*handler)(int));

// From here on an ending signal ends the process at once, as by its default
// action.
void releaseEndingSignals();

// From a handler: ends the process by the signal, as it would have ended
// without the handler. A fault (SIGSEGV, SIGBUS, ...) ends it as soon as the
// handler returns and the faulting instruction runs again.
void endBySignal(int signal);

// For a terminal the program has changed: from here on every ending and
// stopping signal runs giveBack first (async-signal-safe), the stopping ones
// then stop the process as they would by default, and takeAgain runs once it
// is continued. Both must be safe to run twice and at any moment.
void catchStoppingSignals(void (*giveBack)(), void (*takeAgain)());

// Runs giveBack a last time and leaves the stopping signals to their default
// action again.
void releaseStoppingSignals();

// Holds every ending signal back for its lifetime, so that the steps between
// its start and its end are never split by one of them: they act once it
// ends. The signals of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS) are not held: they come from the very instruction that runs, and
// blocked they would end the process without its handler.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};
