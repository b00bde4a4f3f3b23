#pragma once

// The signals that the run and the question guard, for the tables that send
// each of them, and the name a table row takes from one.

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace e2e {

// Every signal whose default action ends the process and that can be caught:
// a terminal's, a build system's, a timer's, a limit's, a fault's and the
// real-time ones. SIGXFSZ is not among them: hexflat ignores it from its
// start, so that a write past a file-size limit fails as on a full disk.
inline std::vector<int> everyEndingSignal() {
    std::vector<int> signals{SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                             SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
    return signals;
}

// HUP, TERM, ..., RTMIN0, RTMIN1, ...
inline std::string endingSignalName(int signalNumber) {
    if (signalNumber >= SIGRTMIN) return "RTMIN" + std::to_string(signalNumber - SIGRTMIN);
    return sigabbrev_np(signalNumber);
}

} // namespace e2e
