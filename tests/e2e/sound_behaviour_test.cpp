// Behaviour that makes every image trustworthy: records clipped at the
// window end, no bytes of a bad record in the image, short records refused,
// unreadable inputs and unwritable outputs refused, incomplete outputs
// removed (regular files only), the question before any existing output,
// and an output that is the input itself refused.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

// Runs hexflat on small S-record inputs, each test in a temporary folder of its own, and checks
// how the run ended, what it printed and what is left on disk. A test first writes the input, then
// puts any earlier output, link, pipe or folder in place, starts the run and inspects the folder
// only afterwards. Parameterised suites pair an input or an argument list with the expected
// console text. That text includes the overwrite question where one is due. For a named pipe a
// reader thread must be listening before the run starts and be joined before its bytes are
// compared.
const std::string GOOD_RECORD = "S1070100DEADBEEFBF\n";
// Differs from any image the tests expect, so reading it back shows that a run left the output
// alone.
const Bytes OLD_IMAGE = "old image, not to be lost";

// Collects bare names in a set, so a comparison does not depend on the order in which the
// directory lists them, and an unexpected extra file shows up as well as a missing one.
std::set<std::string> folderEntries(const TempFolder& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// ---------------------------------------------------------------------------
// A record that runs past the window end is clipped: the image keeps its size.

struct ClipCase {
    // Becomes the last part of the test name through the lambda at the end of the suite, so it
    // must be unique there and made of letters and digits; the other case types use theirs the
    // same way.
    const char* name;
    std::string window;
    Bytes windowLine;
    std::string line;
    // The whole expected output, so its length checks the window size as much as its bytes check
    // the clipping.
    Bytes image;
};

class RecordAcrossWindowEnd : public ::testing::TestWithParam<ClipCase> {};

// The run must succeed: a record that crosses the end is neither an error nor a reason for a
// longer image. The exact comparison catches both a lost inside byte and an extra outside one.
TEST_P(RecordAcrossWindowEnd, IsClippedSoTheImageIsExactlyTheWindow) {
    TempFolder folder;
    folder.write("in.mot", GetParam().line + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin", GetParam().window});

    EXPECT_TRUE(endedWith(result, 0, GetParam().windowLine + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GetParam().image));
}

// In the first case the data starts at 0x2FFFE, which is offset 0x2FFFE - 0x18000 = 0x17FFE in an
// image of 0x18000 bytes, so 11 22 fill the last two places and 33 44 fall outside. In the second,
// 0xFFFFFFFE - 0xFFFFFFF0 = 0xE in an image of 16 bytes, and 33 44 would land at addresses 0 and 1
// if the 32-bit address wrapped.
INSTANTIATE_TEST_SUITE_P(
    Windows, RecordAcrossWindowEnd,
    ::testing::Values(
        ClipCase{"TwoOfFourBytesInside", "/ROM=18000,2FFFF",
                 text::windowLine(0x18000, 0x2FFFF, 0x18000), "S20802FFFE112233444E",
                 ffImage(0x18000, {{0x17FFE, hexBytes("1122")}})},
        // Past the last address of the 32-bit space nothing wraps to offset 0.
        ClipCase{"AtTheEndOfTheAddressSpace", "/ROM=FFFFFFF0,FFFFFFFF",
                 text::windowLine(0xFFFFFFF0, 0xFFFFFFFF, 0x10), "S309FFFFFFFE1122334451",
                 ffImage(0x10, {{0xE, hexBytes("1122")}})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A failed run removes the output it created.

struct FailedRunCase {
    const char* name;
    std::string input;
    // Kept without the question so that the same case serves runs with and without it; the test
    // that answers "y" puts the question in front.
    Bytes console;  // after the question, where one is asked
};

class FailedRun : public ::testing::TestWithParam<FailedRunCase> {};

// With no earlier output there is nothing to ask, so the console holds the error alone. Comparing
// the whole folder also catches a leftover under another name.
TEST_P(FailedRun, LeavesNoOutputBehind) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 1, GetParam().console));
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"in.mot"});
}

// Once replacement is permitted the old content is given up: after a failure the folder holds
// neither the old image nor a partial new one.
TEST_P(FailedRun, RemovesAnOutputItReplacedAfterSlashO) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = folder.run({"in.mot", "out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, GetParam().console));
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"in.mot"});
}

// Same outcome as with /O, but permission comes from the "y" on standard input, so the question
// precedes the error on the console.
TEST_P(FailedRun, RemovesAnOutputItReplacedAfterYes) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + GetParam().console));
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"in.mot"});
}

// Through a symbolic link the output is kept: neither the link nor the file
// it points to is removed. The image then shows what was written: the good
// record before the bad one, and not one byte of the bad record.
TEST_P(FailedRun, NeverRemovesASymbolicLinkOrItsTargetAndNoBadByteIsWritten) {
    SKIP_FOR_WINDOWS_PROGRAM("symbolic link that Wine shows as one: a Unix link reads as the file it leads to");
    TempFolder folder;
    folder.write("in.mot", GetParam().input);
    folder.write("target.bin", OLD_IMAGE);
    // The link text is relative and resolves against the folder that holds the link, so it leads
    // to the target.bin written just above.
    fs::create_symlink("target.bin", folder / "out.bin");

    ProcessResult result = folder.run({"in.mot", "out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, GetParam().console));
    ASSERT_TRUE(fs::is_symlink(folder / "out.bin"));
    EXPECT_EQ(fs::read_symlink(folder / "out.bin"), "target.bin");
    // symlink_status does not follow links, so this proves that the target is still a plain file
    // itself and was not swapped for a link.
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "target.bin")));
    const Bytes image = folder.read("target.bin");
    // Has to stop the test on a mismatch: substr throws when its start lies beyond the end, as it
    // would for an emptied or much shorter file. 0x20000 is the image size when no window is
    // given.
    ASSERT_EQ(image.size(), 0x20000u);
    // DE AD BE EF would stand here if the bad record had been copied before it was checked; the
    // fill value shows that it was not.
    EXPECT_EQ(image.substr(0x100, 4), hexBytes("FFFFFFFF")) << "bytes of the bad record written";
    EXPECT_EQ(image.substr(0x200, 2), hexBytes("CAFE"))
        << "the good record before the bad one was not written out";
    EXPECT_TRUE(sameBytes(image, ffImage(0x20000, {{0x200, hexBytes("CAFE")}})));
}

// Every bad record below is a record at 0x100 with four data bytes
// DE AD BE EF, after a good record at 0x200.
INSTANTIATE_TEST_SUITE_P(
    Errors, FailedRun,
    ::testing::Values(
        FailedRunCase{"ChecksumError", "S1050200CAFE30\nS1070100DEADBEEF00\n",
                      text::checksumError(0xFCBF, 0x0000)},
        FailedRunCase{"ChecksumUnderTheOtherRule", "S1050200CAFE30\nS1070100DEADBEEFC0\n",
                      text::checksumError(0xFCBF, 0x00C0)},
        FailedRunCase{"DigitsStopBeforeTheCount", "S1050200CAFE30\nS1070100DEADBE\n",
                      text::checksumError(0xFDAE, 0xFFFF)},
        FailedRunCase{"DataCutShortButChecksumMatches", "S1050200CAFE30\nS1070100DEAD 6C\n",
                      text::lineSizeError(2)},
        FailedRunCase{"SizeError", "S1050200CAFE30\nS1030100FB\n", text::lineSizeError(0)},
        FailedRunCase{"SizeErrorTooLong", "S1050200CAFE30\nS1440100DEADBEEF\n",
                      text::lineSizeError(65)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A record whose data stops early never passes.

struct ShortDataCase {
    const char* name;
    std::string line;
    // Data bytes decoded before the stop, which is the number the error message reports; a pair
    // that fails on its second character does not count.
    int bytesRead;
};

class DataCutShort : public ::testing::TestWithParam<ShortDataCase> {};

// The checksum is right for the bytes that were read, so it cannot expose the cut. Only comparing
// the number of bytes with the count field can, and the message must therefore be the size error.
TEST_P(DataCutShort, IsASizeErrorWithTheBytesReadWhenItsChecksumMatches) {
    TempFolder folder;
    folder.write("in.mot", GetParam().line + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::lineSizeError(GetParam().bytesRead)));
    EXPECT_FALSE(folder.has("out.bin"));
}

// The count 07 promises four data bytes. With DE AD read the sum is 07 + 01 + 00 + DE + AD =
// 0x193, whose low byte complemented is 6C; with DE alone it is 0xE6, giving 19; with none it is
// 08, giving F7. The zero-byte line needs its explicit length of 13, or the string would end at
// the zero, and its literal is split so that "\0" does not absorb the following 1 as an octal
// digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, DataCutShort,
    ::testing::Values(
        // A blank ends the data; the two characters behind it are the right
        // checksum for the two bytes read.
        ShortDataCase{"BlankAfterTwoBytes", "S1070100DEAD 6C", 2},
        ShortDataCase{"StrayLetterAfterOneByte", "S1070100DEX19", 1},
        // The pair "AX" fails on its second character and takes both.
        ShortDataCase{"StrayLetterInsideAPair", "S1070100DEAX19", 1},
        ShortDataCase{"ZeroByteAfterOneByte", std::string("S1070100DE\0" "19", 13), 1},
        ShortDataCase{"BlankBeforeAnyDataByte", "S1070100 F7", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Inputs that cannot be read and outputs that cannot be written

TEST(UnreadableInput, AFolderIsRefusedBeforeTheQuestionAndTheOutputIsUntouched) {
    TempFolder folder;
    fs::create_directory(folder / "records");
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = folder.run({"records", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::inputUnreadable()));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// With /O no question stands between the arguments and the output, so this shows that the input is
// checked before an output is created.
TEST(UnreadableInput, AFolderIsRefusedAndNoOutputIsCreated) {
    TempFolder folder;
    fs::create_directory(folder / "records");

    ProcessResult result = folder.run({"records", "out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::inputUnreadable()));
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"records"});
}

struct FullDiskCase {
    const char* name;
    std::vector<std::string> options;
    // An empty device where no question is due, or a pipe holding the answer where one is.
    StandardInput input;
    Bytes console;
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// Opening /dev/full succeeds and writing to it fails with ENOSPC, so the error can only surface
// once the image is written. The device exists beforehand, which is why the case without /O meets
// the question.
TEST_P(FullDisk, EndsWithTheOutputErrorNeverWithTheCompletionText) {
    SKIP_FOR_WINDOWS_PROGRAM("/dev/full, a device that is always full");
    if (!fs::is_character_file("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    std::vector<std::string> arguments{"in.mot", "/dev/full"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());

    ProcessResult result = folder.run(arguments, GetParam().input);

    EXPECT_TRUE(endedWith(result, 1, GetParam().console));
    // A failed run removes a regular output file, and a run with enough rights could do the same
    // to a device node.
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "the device must never be removed";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FullDisk,
    ::testing::Values(
        FullDiskCase{"DefaultWindowWithSlashO", {"/O"}, StandardInput::devNull(),
                     text::outputFailed()},
        // A device receives the image when the input ends, so the record
        // outside the window is reported before the write fails.
        FullDiskCase{"SixteenByteWindow", {"/O", "/ROM=0,F"}, StandardInput::devNull(),
                     text::windowLine(0, 0xF, 0x10) + text::addressOver(0x100) + text::outputFailed()},
        FullDiskCase{"AfterTheQuestion", {}, StandardInput::pipe("y"),
                     text::overwriteQuestion() + text::outputFailed()}),
    [](const auto& info) { return std::string(info.param.name); });

// Drains a named pipe on a thread of its own while hexflat writes into it.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo) {
        // A non-blocking open for reading succeeds at once even without a writer, whereas a
        // blocking one would hang here, before hexflat is started.
        fd_ = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            // Started in the constructor body, when the flag and the buffer declared after the
            // thread are already initialised; starting it in the member initialiser would let it
            // use them too early.
            thread_ = std::thread([this] { drain(); });
        }
    }
    // Covers a test that leaves early on a failed assertion: destroying a thread that is still
    // joinable would terminate the program.
    ~FifoReader() { finish(); }

    // Call once the writer has ended; returns everything read.
    Bytes finish() {
        // Set before the join, since the thread otherwise goes on polling until its deadline.
        writerDone_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        // Closed only after the join, because the thread uses the descriptor until then. Setting
        // it to -1 makes a second call, such as the one from the destructor, skip the close and
        // just return the bytes again.
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
        // Needs no lock: the thread alone appends, and it has been joined by now.
        return received_;
    }
    bool opened() const { return fd_ >= 0; }

private:
    void drain() {
        // Bounds the loop, so that the join in finish() cannot wait for ever even if data keeps
        // coming.
        const auto deadline = std::chrono::steady_clock::now() + DEFAULT_RUN_LIMIT;
        char buffer[65536];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            // Waits at most 10 ms, so the loop soon looks at the flag and the deadline again when
            // the pipe stays silent.
            poll(&ready, 1, 10);
            // Zero means that no writer has the pipe open, which is also the case before hexflat
            // opens it, and -1 that nothing is there yet. Neither proves the end by itself, hence
            // the flag.
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                received_.append(buffer, static_cast<std::size_t>(got));
            } else if (writerDone_) {
                return;
            }
        }
    }

    int fd_ = -1;
    std::thread thread_;
    // Atomic because the test's thread sets it while the reader thread checks it.
    std::atomic<bool> writerDone_{false};
    Bytes received_;
};

TEST(FifoOutput, ReceivesTheWholeImageRecordsIncluded) {
    SKIP_FOR_WINDOWS_PROGRAM("named pipe in the file system (mkfifo)");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD + "S1050200ABCD80\n");
    ASSERT_EQ(mkfifo((folder / "out.fifo").c_str(), 0600), 0);
    // Must exist before the run: a blocking open of a pipe for writing waits until some reader has
    // it open.
    FifoReader reader(folder / "out.fifo");
    ASSERT_TRUE(reader.opened());

    ProcessResult result = folder.run({"in.mot", "out.fifo", "/O"});
    const Bytes received = reader.finish();

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    // A pipe cannot be rewound, so both records must already be in place in the bytes as they are
    // sent, with the fill around them up to the full 0x20000.
    EXPECT_TRUE(sameBytes(received, ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x200, hexBytes("ABCD")}})));
}

// The only record has count 03, which leaves no data after two address bytes and the checksum, so
// the run fails with size 0. The pipe must outlast that failure, unlike a regular file.
TEST(FifoOutput, IsNeverRemovedWhenTheRunFails) {
    SKIP_FOR_WINDOWS_PROGRAM("named pipe in the file system (mkfifo)");
    TempFolder folder;
    folder.write("in.mot", "S1030100FB\n");
    ASSERT_EQ(mkfifo((folder / "out.fifo").c_str(), 0600), 0);
    FifoReader reader(folder / "out.fifo");
    ASSERT_TRUE(reader.opened());

    ProcessResult result = folder.run({"in.mot", "out.fifo", "/O"});
    reader.finish();

    EXPECT_TRUE(endedWith(result, 1, text::lineSizeError(0)));
    EXPECT_TRUE(fs::is_fifo(folder / "out.fifo"));
}

// A folder counts as an existing output, so the question comes first; after "y" it cannot be
// opened for writing, and the failure must not remove it.
TEST(UnwritableOutput, AnExistingFolderIsAskedAboutThenCannotBeCreatedAndStays) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    fs::create_directory(folder / "out.bin");

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::outputFailed()));
    EXPECT_TRUE(fs::is_directory(folder / "out.bin"));
}

// ---------------------------------------------------------------------------
// The question comes for every existing output, readable or not.

TEST(OverwriteQuestion, IsAskedForAnExistingOutputThatCannotBeRead) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", OLD_IMAGE);
    fs::permissions(folder / "out.bin", fs::perms::none);

    ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe("n"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::declined()));
    // Checked before the next line grants read access, which the test needs to look at the
    // content; afterwards the original mode could no longer be verified.
    EXPECT_EQ(fs::status(folder / "out.bin").permissions() & fs::perms::all, fs::perms::none);
    fs::permissions(folder / "out.bin", fs::perms::owner_read);
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// ---------------------------------------------------------------------------
// An output that is the input file itself

struct SameFileCase {
    const char* name;
    std::vector<std::string> arguments;
};

class OutputIsTheInput : public ::testing::TestWithParam<SameFileCase> {};

// The "y" on offer would let a run destroy its own input if the question came first. The links are
// made in each case, whichever path is used, so that damage to any of them is noticed.
TEST_P(OutputIsTheInput, IsRefusedBeforeTheQuestionAndNothingIsTouched) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    // Needed for the path "sub/../in.mot", which resolves only if sub exists.
    fs::create_directory(folder / "sub");
    fs::create_symlink("in.mot", folder / "link.mot");
    fs::create_hard_link(folder / "in.mot", folder / "hard.mot");
    const auto before = folderEntries(folder);

    ProcessResult result = folder.run(GetParam().arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::sameFile()));
    EXPECT_EQ(folder.read("in.mot"), GOOD_RECORD);
    EXPECT_EQ(folderEntries(folder), before);
    EXPECT_TRUE(fs::is_symlink(folder / "link.mot"));
    // in.mot and hard.mot share one file, hence 2; deleting either name or replacing it with a new
    // file would drop the count to 1.
    EXPECT_EQ(fs::hard_link_count(folder / "in.mot"), 2u);
}

// Comparing path text would catch only the first two cases. The others reach the same file by
// another spelling, a symbolic link on either side or a second hard link, and the hard link cannot
// be recognised even by resolving the paths, only by the identity of the file.
INSTANTIATE_TEST_SUITE_P(
    Paths, OutputIsTheInput,
    ::testing::Values(
        SameFileCase{"SamePath", {"in.mot", "in.mot"}},
        SameFileCase{"SamePathWithSlashO", {"in.mot", "in.mot", "/O"}},
        SameFileCase{"OtherSpelling", {"in.mot", "./in.mot"}},
        SameFileCase{"ThroughAFolderAndBack", {"in.mot", "sub/../in.mot", "/O"}},
        SameFileCase{"OutputIsASymbolicLinkToTheInput", {"in.mot", "link.mot"}},
        SameFileCase{"InputIsASymbolicLinkToTheOutput", {"link.mot", "in.mot", "/O"}},
        SameFileCase{"HardLink", {"in.mot", "hard.mot"}},
        SameFileCase{"HardLinkWithSlashO", {"hard.mot", "in.mot", "/O"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
