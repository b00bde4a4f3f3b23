// An output named as the terminal that shows standard output: the image
// would be written onto the screen, so it is refused with the output error,
// before the overwrite question, and the terminal is never touched.
// /dev/null stays a valid output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"
#include "terminal_harness.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;
// A terminal shows the texts as characters.
using enum text::Encoding;

struct TerminalNameCase {
    const char* name;
    std::vector<std::string> arguments;
};

class OutputNamedAsTheTerminal : public ::testing::TestWithParam<TerminalNameCase> {};

TEST_P(OutputNamedAsTheTerminal, IsRefusedBeforeTheQuestion) {
    SKIP_FOR_WINDOWS_PROGRAM("/dev/stdout or /dev/tty (windows_console_test.cpp names the console CON)");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    TerminalRun run(folder.path(), GetParam().arguments);

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, 1, onTerminal(text::outputFailed(Utf8))));
    EXPECT_TRUE(sameSettings(run.currentSettings(), run.settingsBefore()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNamedAsTheTerminal,
    ::testing::Values(TerminalNameCase{"DevStdout", {"in.mot", "/dev/stdout"}},
                      TerminalNameCase{"DevStdoutWithSlashO", {"in.mot", "/dev/stdout", "/O"}},
                      TerminalNameCase{"DevFdOne", {"in.mot", "/dev/fd/1", "/O"}},
                      // The general name of the process's own terminal.
                      TerminalNameCase{"DevTty", {"in.mot", "/dev/tty"}},
                      TerminalNameCase{"DevTtyWithSlashO", {"in.mot", "/dev/tty", "/O"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(OutputOnTheTerminal, DevNullIsStillWritten) {
    SKIP_FOR_WINDOWS_PROGRAM("/dev/null as a file name (windows_console_test.cpp writes to NUL)");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    TerminalRun run(folder.path(), {"in.mot", "/dev/null", "/O"});

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, 0, onTerminal(text::completed(Utf8))));
}

} // namespace
} // namespace e2e
