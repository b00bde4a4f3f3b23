/*
 * Keeps a path and a descriptor in globals, from which a signal handler empties and unlinks an
 * unfinished file. Arming stores both before it installs the handler, and only for listed signals
 * still at their default action; disarming puts back just those actions. One file can be guarded
 * at a time.
 */
#include "platform/posix/removal_on_signal.hpp"

#include <unistd.h>

namespace {

constexpr int kGuardedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};
constexpr std::size_t kCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

const char* volatile guardedPath = nullptr;
volatile int guardedFd = -1;
bool armed[kCount] = {};
struct sigaction previousActions[kCount];

void cutRemoveThenEnd(int signal) {
    if (guardedFd >= 0) {
        const int ignored = ::ftruncate(guardedFd, 0);
        (void)ignored;
    }
    const char* path = guardedPath;
    if (path != nullptr) ::unlink(path);
    guardedPath = nullptr;
    guardedFd = -1;
    ::signal(signal, SIG_DFL);
    ::raise(signal); // delivered when the handler returns
}

sigset_t guardedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kGuardedSignals) sigaddset(&set, s);
    return set;
}

} // namespace

void armRemovalOnSignal(const char* path, int fd) {
    guardedPath = path;
    guardedFd = fd;
    struct sigaction action {};
    action.sa_handler = cutRemoveThenEnd;
    // Blocks the other guarded signals while the handler runs, so that a second one cannot end the
    // process between cut and unlink.
    action.sa_mask = guardedSet();
    for (std::size_t i = 0; i < kCount; ++i) {
        struct sigaction current {};
        // Only a signal that would end the process as it stands: one that is
        // ignored, or caught by someone else, is left as it is.
        if (::sigaction(kGuardedSignals[i], nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
            current.sa_handler != SIG_DFL) {
            continue;
        }
        armed[i] = ::sigaction(kGuardedSignals[i], &action, &previousActions[i]) == 0;
    }
}

void disarmRemovalOnSignal() {
    for (std::size_t i = 0; i < kCount; ++i) {
        // Actions go back first, so a signal caught midway still finds the path and descriptor.
        if (armed[i]) ::sigaction(kGuardedSignals[i], &previousActions[i], nullptr);
        armed[i] = false;
    }
    guardedPath = nullptr;
    guardedFd = -1;
}

GuardedSignalsHeld::GuardedSignalsHeld() {
    const sigset_t set = guardedSet();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

// Brings back the earlier mask rather than an empty one, so holds can nest; a pending signal this
// unblocks is delivered now.
GuardedSignalsHeld::~GuardedSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
