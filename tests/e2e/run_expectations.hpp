#pragma once

// GoogleTest checks over a finished run: how it ended, its console bytes and
// the images it left, with failure messages that show the bytes escaped.

#include <gtest/gtest.h>

#include <ostream>

#include "process_harness.hpp"

// Skips the running test when the program under test is the Windows program, with the reason:
// what the case needs and Windows has no counterpart for.
#define SKIP_FOR_WINDOWS_PROGRAM(reason)                                                                               \
    if (::e2e::testsWindowsProgram()) GTEST_SKIP() << "Windows has no " << (reason)

namespace e2e {

// The run exited by itself with `status`, wrote exactly `stdoutBytes` to
// standard output and nothing at all to standard error.
::testing::AssertionResult endedWith(const ProcessResult& result, int status, const Bytes& stdoutBytes);

// Byte-for-byte equality of two files' contents or images; on a mismatch the
// message gives both sizes and the first differing offsets.
::testing::AssertionResult sameBytes(const Bytes& actual, const Bytes& expected);

// Table rows print as their name in failure messages. A test file brings
// this into its own namespace with `using e2e::PrintTo;`.
template <typename Case>
requires requires(const Case& row) { row.name; }
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

} // namespace e2e
