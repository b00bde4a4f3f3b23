// An output that is a terminal: the one that shows standard output, where
// the image would be written onto the screen, or any other (a pseudo-
// terminal nobody reads, /dev/ptmx, a serial line), whose line rules would
// alter the image and hold the run up. It is refused with the output error,
// before the overwrite question, and the terminal is never touched.
// /dev/null stays a valid output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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
                      TerminalNameCase{"DevTtyWithSlashO", {"in.mot", "/dev/tty", "/O"}},
                      // Not the terminal that shows the run, which makes no difference.
                      TerminalNameCase{"DevPtmx", {"in.mot", "/dev/ptmx"}},
                      TerminalNameCase{"DevPtmxWithSlashO", {"in.mot", "/dev/ptmx", "/O"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A pseudo-terminal of the test's own, that the run has nothing to do with.
class OtherPseudoTerminal {
public:
    OtherPseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) name_ = ::ptsname(master_);
    }
    ~OtherPseudoTerminal() {
        if (master_ >= 0) ::close(master_);
    }
    OtherPseudoTerminal(const OtherPseudoTerminal&) = delete;
    OtherPseudoTerminal& operator=(const OtherPseudoTerminal&) = delete;

    const std::string& name() const { return name_; }
    // What was written to it, that its master can read.
    Bytes written() const {
        char buffer[256];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        return got > 0 ? Bytes(buffer, static_cast<std::size_t>(got)) : Bytes();
    }

private:
    int master_;
    std::string name_;
};

class OutputOnAnotherTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("pseudo-terminals");
        ASSERT_FALSE(other.name().empty()) << "no pseudo-terminal";
        folder.write("in.mot", GOOD_RECORD);
    }
    TempFolder folder;
    const OtherPseudoTerminal other;
};

TEST_F(OutputOnAnotherTerminal, IsRefusedBeforeTheQuestion) {
    TerminalRun run(folder.path(), {"in.mot", other.name()});

    ProcessResult result = run.waitForEnd();

    EXPECT_TRUE(endedWith(result, 1, onTerminal(text::outputFailed(Utf8))));
    EXPECT_EQ(other.written(), "");
}

// Without a terminal around the run, where a pseudo-terminal nobody reads
// would hold it up for good; /dev/ptmx makes such a one.
TEST_F(OutputOnAnotherTerminal, IsRefusedWhereTheRunHasNoTerminal) {
    for (const std::string& name : {std::string("/dev/ptmx"), other.name()}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(endedWith(folder.run({"in.mot", name, "/O"}), 1, text::outputFailed()));
        EXPECT_TRUE(endedWith(folder.run({"in.mot", name}, StandardInput::pipe("y")), 1, text::outputFailed()));
    }
    EXPECT_EQ(other.written(), "");
}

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
