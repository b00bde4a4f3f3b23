#pragma once

#include <csignal>

// While an image is incomplete, a signal that ends the process (Ctrl-C,
// SIGTERM from a build system, SIGHUP, SIGPIPE from a closed console, ...)
// first removes the file, then ends the process as the signal would have.
// A signal that was ignored or caught when the guard was armed is left alone.
//
// Where the folder does not let the file go, the open file fd is cut to
// length zero instead, so no incomplete image is left looking like a good one.
// path must stay valid until the guard is disarmed.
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
