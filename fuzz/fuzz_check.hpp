#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input. Unlike assert() it stays on in
// release builds, and it aborts, so libFuzzer records the input as a finding.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)
