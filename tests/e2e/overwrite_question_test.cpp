// The question before an existing output is replaced, readable or not,
// answered from a redirected standard input (a file, a pipe, /dev/null, a
// closed descriptor), and /O that skips it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

enum class Source { File, Pipe, DevNull, Closed };

struct AnswerCase {
    const char* name;
    Source source;
    Bytes bytes;  // file or pipe contents
    off_t offset; // where the file descriptor stands when handed over
    bool replaces;
};

class RedirectedAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RedirectedAnswer, DecidesWhetherTheExistingOutputIsReplaced) {
    const AnswerCase& answer = GetParam();
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", OLD_IMAGE);
    folder.write("answer.txt", answer.bytes);

    StandardInput input = StandardInput::devNull();
    switch (answer.source) {
    case Source::File:
        input = StandardInput::file(folder / "answer.txt", answer.offset);
        break;
    case Source::Pipe:
        input = StandardInput::pipe(answer.bytes);
        break;
    case Source::DevNull:
        input = StandardInput::devNull();
        break;
    case Source::Closed:
        input = StandardInput::closed();
        break;
    }
    ProcessResult result = folder.run({"in.mot", "out.bin"}, input);

    if (answer.replaces) {
        EXPECT_TRUE(endedWith(result, 0, text::overwriteQuestion() + text::completed()));
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
    } else {
        EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::declined()));
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    StandardInputs, RedirectedAnswer,
    ::testing::Values(
        AnswerCase{"FileWithLowerY", Source::File, "y", 0, true},
        AnswerCase{"FileWithUpperY", Source::File, "Y", 0, true},
        AnswerCase{"FileBeginningWithYes", Source::File, "yes\n", 0, true},
        AnswerCase{"FileWithN", Source::File, "n", 0, false},
        AnswerCase{"FileWithUpperN", Source::File, "N", 0, false},
        AnswerCase{"FileWithOtherLetter", Source::File, "x", 0, false},
        AnswerCase{"FileWithLineEnd", Source::File, "\ny", 0, false},
        AnswerCase{"FileWithBlankThenY", Source::File, " y", 0, false},
        AnswerCase{"EmptyFile", Source::File, "", 0, false},
        // The first character of the file answers, wherever the descriptor
        // stood.
        AnswerCase{"FileReadPastItsY", Source::File, "ny", 1, false},
        AnswerCase{"FileReadPastItsN", Source::File, "yn", 1, true},
        AnswerCase{"FileReadToItsEnd", Source::File, "y", 1, true},
        AnswerCase{"PipeWithY", Source::Pipe, "y", 0, true},
        AnswerCase{"PipeWithUpperY", Source::Pipe, "Y\n", 0, true},
        AnswerCase{"PipeWithN", Source::Pipe, "n\n", 0, false},
        AnswerCase{"EmptyPipe", Source::Pipe, "", 0, false},
        AnswerCase{"DevNull", Source::DevNull, "", 0, false},
        AnswerCase{"ClosedStandardInput", Source::Closed, "", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A shell's `while read` loop over a list hands its standard input, and the
// position in it, to every hexflat it starts (a Windows program under Wine as
// well, which shares the position with the shell). The answer is the list's first
// character each time, and taking it leaves the position where the shell
// put it, so the loop reads every name once and ends.
TEST(OverwriteQuestion, AnAnswerFromAFileLeavesTheCallersPositionInIt) {
    TempFolder folder;
    folder.write("list.txt", "y\nb\n");
    for (const std::string name : {"y", "b"}) {
        folder.write(name + ".mot", GOOD_RECORD);
        folder.write(name + ".bin", OLD_IMAGE);
    }
    std::vector<std::string> command{
        "-c", "while read f; do \"$@\" \"$f.mot\" \"$f.bin\"; echo \"[$f $?]\"; done < list.txt", "sh"};
    for (const std::string& word : hexflatCommand({})) command.push_back(word);

    ProcessResult result = runProcess("/bin/sh", command, StandardInput::devNull(), folder.path());

    const Bytes oneRun = text::overwriteQuestion() + text::completed();
    EXPECT_TRUE(endedWith(result, 0, oneRun + "[y 0]\n" + oneRun + "[b 0]\n"));
    EXPECT_TRUE(sameBytes(folder.read("y.bin"), GOOD_IMAGE));
    EXPECT_TRUE(sameBytes(folder.read("b.bin"), GOOD_IMAGE));
}

TEST(OverwriteQuestion, IsNotAskedWhenTheOutputDoesNotExist) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::devNull());

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

TEST(OverwriteQuestion, SlashOReplacesTheOutputWithoutBellOrQuestion) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = folder.run({"in.mot", "out.bin", "/O"}, StandardInput::devNull());

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

TEST(OverwriteQuestion, AnOutputLongerThanTheImageIsCutToTheWindowSize) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", Bytes(0x30000, 'A'));

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 0, text::overwriteQuestion() + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
}

TEST(OverwriteQuestion, AfterYesAReadOnlyOutputCannotBeCreated) {
    // The read-only attribute holds for every user of Windows.
    if (geteuid() == 0 && !testsWindowsProgram()) {
        GTEST_SKIP() << "root may write a read-only file";
    }
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", OLD_IMAGE);
    fs::permissions(folder / "out.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::outputFailed()));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// The question comes for every existing output, readable or not.
TEST(OverwriteQuestion, IsAskedForAnExistingOutputThatCannotBeRead) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", OLD_IMAGE);
    fs::permissions(folder / "out.bin", fs::perms::none);

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe("n"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::declined()));
    EXPECT_EQ(fs::status(folder / "out.bin").permissions() & fs::perms::all, fs::perms::none);
    fs::permissions(folder / "out.bin", fs::perms::owner_read);
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// A symbolic link that leads nowhere is there: the question is asked, and
// the file it names is created only after y, and kept only when the run
// succeeds.
struct DanglingLinkCase {
    const char* name;
    Bytes input;
    Bytes answer;
    int status;
    Bytes console; // after the question
    bool targetMade;
};

class DanglingLinkAsTheOutput : public ::testing::TestWithParam<DanglingLinkCase> {};

TEST_P(DanglingLinkAsTheOutput, CountsAsAnExistingOutput) {
    SKIP_FOR_WINDOWS_PROGRAM("symbolic link that Wine shows as one: a Unix link reads as the file it leads to");
    TempFolder folder;
    folder.write("in.mot", GetParam().input);
    fs::create_symlink("target.bin", folder / "out.bin");

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe(GetParam().answer));

    EXPECT_TRUE(endedWith(result, GetParam().status, text::overwriteQuestion() + GetParam().console));
    ASSERT_TRUE(fs::is_symlink(folder / "out.bin"));
    EXPECT_EQ(fs::read_symlink(folder / "out.bin"), "target.bin");
    if (GetParam().targetMade) {
        EXPECT_TRUE(sameBytes(folder.read("target.bin"), GOOD_IMAGE));
    } else {
        EXPECT_FALSE(folder.has("target.bin"));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Answers, DanglingLinkAsTheOutput,
    ::testing::Values(
        DanglingLinkCase{"DeclinedCreatesNothing", GOOD_RECORD, "n", 1, text::declined(), false},
        DanglingLinkCase{"AfterYesTheImageGoesWhereItLeads", GOOD_RECORD, "y", 0, text::completed(), true},
        DanglingLinkCase{"AFailedRunRemovesWhatItCreatedThere", "S1070100DEADBEEF00\n", "y", 1,
                         text::checksumError(0xFCBF, 0x0000), false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace e2e
