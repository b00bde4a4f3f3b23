// Preloaded into hexflat by the fault launcher: a fault of the processor (a
// store through a null pointer, SIGSEGV) inside the program's Nth held
// section, just before it ends, as a bug in a step would make one.
//
//   HEXFLAT_FAULT_IN_HELD=N  the section that faults, counted from 1
//
// A held section is what a sigprocmask call that blocks SIGTERM without
// SIGTSTP begins (the mask of the handler's installation has both) and the
// call that sets the mask back ends; one may run inside another.
#include <dlfcn.h>
#include <signal.h>

#include <cstdlib>

namespace {

int sectionsBegun = 0;
int depth = 0;        // of the sections begun and not ended, one inside another
int wantedDepth = -1; // the depth of the wanted section while it runs

bool beginsHeldSection(int how, const sigset_t* set) {
    return how == SIG_BLOCK && set != nullptr && sigismember(set, SIGTERM) == 1 && sigismember(set, SIGTSTP) == 0;
}

int wantedSection() {
    const char* wanted = std::getenv("HEXFLAT_FAULT_IN_HELD");
    return wanted != nullptr ? std::atoi(wanted) : 0;
}

[[noreturn]] void fault() {
    // Read through a volatile pointer, the null is unknown to the compiler,
    // which therefore emits the store itself rather than a trap of its own.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 0;
    std::abort();
}

} // namespace

extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    static const auto real =
        reinterpret_cast<int (*)(int, const sigset_t*, sigset_t*)>(::dlsym(RTLD_NEXT, "sigprocmask"));
    if (beginsHeldSection(how, set)) {
        ++depth;
        if (++sectionsBegun == wantedSection()) wantedDepth = depth;
    } else if (how == SIG_SETMASK && depth > 0) {
        if (depth == wantedDepth) fault();
        --depth;
    }
    return real(how, set, old);
}
