#pragma once

#include <csignal>

// While an image is incomplete, a signal that ends the process (Ctrl-C,
// SIGTERM from a build system, SIGHUP, SIGPIPE from a closed console, ...)
// first cuts the open file fd to length zero and removes it by path, then
// ends the process as the signal would have. A signal that was ignored or
// caught when the guard was armed is left alone.
//
// The cut comes first, so that no incomplete image is left looking like a
// good one under another name of the file, or where its folder does not let
// it go. path may be null when the file has no name of its own (it is
// reached through a link): it is only cut then. path must stay valid until
// the guard is disarmed.
void armRemovalOnSignal(const char* path, int fd);
void disarmRemovalOnSignal();

// Holds the guarded signals back for its lifetime, so that creating a file
// and arming its guard cannot be split by one of them.
class GuardedSignalsHeld {
public:
    GuardedSignalsHeld();
    ~GuardedSignalsHeld();
    GuardedSignalsHeld(const GuardedSignalsHeld&) = delete;
    GuardedSignalsHeld& operator=(const GuardedSignalsHeld&) = delete;

private:
    sigset_t previous_;
};
