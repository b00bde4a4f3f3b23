/*
 * Turns a finished run, or two byte strings, into a GoogleTest assertion result. A full match
 * returns success at once; anything else builds a message that sets the actual values beside the
 * expected ones.
 */
#include "run_expectations.hpp"

#include <algorithm>
#include <cstdio>

namespace e2e {

::testing::AssertionResult endedWith(const ProcessResult& result, int status, const Bytes& stdoutBytes) {
    bool ok = result.exited && result.exitStatus == status && result.out == stdoutBytes && result.err.empty();
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    failure << "\n  ended:    " << describeEnd(result) << " (expected exit status " << status << ")";
    if (result.out != stdoutBytes) {
        failure << "\n  stdout:   " << escaped(result.out) << "\n  expected: " << escaped(stdoutBytes);
    }
    // Shown also when empty, so that a failure tells a silent end from one that said why.
    failure << "\n  stderr (must stay empty): " << escaped(result.err);
    return failure;
}

::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    auto failure = ::testing::AssertionFailure();
    failure << "size " << actual.size() << " (expected " << expected.size() << ")";
    std::size_t shown = 0;
    std::size_t common = std::min(actual.size(), expected.size());
    // Only offsets that both strings have are compared, and at most eight differences are listed.
    // For 3 bytes against 5 with the same start, the sizes alone show the mismatch.
    for (std::size_t i = 0; i < common && shown < 8; ++i) {
        if (actual[i] != expected[i]) {
            char line[96];
            // Without the casts, a byte such as DE would be sign-extended where char is signed and
            // print as FFFFFFDE.
            std::snprintf(line, sizeof line, "\n  offset 0x%zX: %02X (expected %02X)", i,
                          static_cast<unsigned char>(actual[i]), static_cast<unsigned char>(expected[i]));
            failure << line;
            ++shown;
        }
    }
    return failure;
}

} // namespace e2e
