// A disk that fills up part-way through the image, made with a file size
// limit on the run (RLIMIT_FSIZE, SIGXFSZ left at its default: hexflat itself
// must keep the signal from ending it). Every write past the limit fails as on
// a full disk, after the bytes before it were written. A file system that
// cannot reserve space, a small one that is full from the start, and
// /dev/full, where every write fails.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "expected_console.hpp"
#include "fault_launch.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"
#include "srecord_builder.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

const std::string RECORDS = "S1070100DEADBEEFBF\nS1051FFE0102DA\n";

// A record outside the default window: reported before a failure that is
// found only when the image is written, never before one found at the start.
const std::string OUTSIDE_RECORD = srec::recordLine(2, 0x30000, "\xAA") + "\n";

struct LimitCase {
    const char* name;
    unsigned long long limit; // bytes the output may reach
};

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// The limit is found before the record outside the window is read and
// reported.
TEST_P(FileSizeLimit, EndsWithTheOutputErrorAndLeavesNoPartOfTheImage) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", OUTSIDE_RECORD + RECORDS);

    ProcessResult result =
        runHexflatUnder(folder, {"--file-size-limit=" + std::to_string(GetParam().limit)}, {"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_FALSE(folder.has("out.bin"));
}

TEST_P(FileSizeLimit, LeavesTheOutputItWasToldToReplaceAsItWas) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", OUTSIDE_RECORD + RECORDS);
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=" + std::to_string(GetParam().limit)},
                                           {"in.mot", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::outputFailed())) << describeEnd(result);
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    ::testing::Values(LimitCase{"NothingFits", 0},
                      LimitCase{"FullAfterOneWriteBuffer", 0x10000},
                      LimitCase{"FullInTheMiddleOfAWrite", 100000},
                      LimitCase{"OneByteShortOfTheWindow", 0x1FFFF}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(FileSizeLimit, ExactlyTheWindowSizeIsEnough) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", RECORDS);

    ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=131072"}, {"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed())) << describeEnd(result);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"),
                          ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x1FFE, hexBytes("0102")}})));
}

// The limit below the image for an output written in place (`ln out.bin
// l.bin; ulimit -f 40`): refused before anything is written, so that
// neither name is cut.
TEST(FileSizeLimit, LeavesBothNamesOfAnOutputWrittenInPlace) {
    SKIP_FOR_WINDOWS_PROGRAM("file-size limit (RLIMIT_FSIZE)");
    TempFolder folder;
    folder.write("in.mot", RECORDS);
    makeExistingOutput(folder, ExistingOutput::HardLink);

    const ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=20480"}, {"in.mot", "out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_TRUE(keptAsItWas(folder, ExistingOutput::HardLink));
}

// Wine leaves SIGXFSZ at its default, so a file-size limit ends the Windows
// program at the first write past it, and no handler of the program runs:
// an existing output must be safe at that moment already. A file of its own
// is replaced through a new file, which takes the image's bytes ahead (Wine
// reserves no space) and is ended there, marked for deletion; a hard link
// is written in place at the end, its last byte first, so the limit ends
// the run before any byte of the old image changed.
class FileSizeLimitEndingTheWindowsProgram : public ::testing::TestWithParam<ExistingOutput> {};

TEST_P(FileSizeLimitEndingTheWindowsProgram, LeavesEveryNameAsItWas) {
    if (!testsWindowsProgram()) GTEST_SKIP() << "hexflat ignores SIGXFSZ and sees a failed write (FileSizeLimit)";
    TempFolder folder;
    folder.write("in.mot", RECORDS);
    makeExistingOutput(folder, GetParam());
    const std::set<std::string> entries = folderEntries(folder);

    const ProcessResult result = runHexflatUnder(folder, {"--file-size-limit=100000"}, {"in.mot", "out.bin", "/O"});

    EXPECT_FALSE(result.exited) << describeEnd(result);
    EXPECT_EQ(result.termSignal, SIGXFSZ) << describeEnd(result);
    EXPECT_TRUE(keptAsItWas(folder, GetParam()));
    // Wine removes a file marked for deletion a moment after its process has gone.
    for (int i = 0; i < 500 && folderEntries(folder) != entries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(folderEntries(folder), entries) << "a file of the run stayed beside the output";
}

INSTANTIATE_TEST_SUITE_P(Outputs, FileSizeLimitEndingTheWindowsProgram,
                         ::testing::Values(ExistingOutput::Plain, ExistingOutput::HardLink),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// A file system that cannot reserve space: fallocate fails with EOPNOTSUPP.
// A created output then takes the image's bytes before any record is read,
// and the image written at the end takes their place exactly.
class NoReservation : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("fallocate, the call a seccomp filter refuses here");
        folder.write("in.mot", RECORDS);
    }
    ProcessResult run(const std::vector<std::string>& options = {}) {
        std::vector<std::string> all{"--no-fallocate"};
        all.insert(all.end(), options.begin(), options.end());
        return runHexflatUnder(folder, all, {"in.mot", "out.bin", "/O"});
    }
    TempFolder folder;
};

const Bytes RECORDS_IMAGE = ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x1FFE, hexBytes("0102")}});

TEST_F(NoReservation, ACreatedOutputIsExactlyTheImage) {
    ProcessResult result = run();

    EXPECT_TRUE(endedWith(result, 0, text::completed())) << describeEnd(result);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), RECORDS_IMAGE));
}

TEST_F(NoReservation, ALongerExistingOutputBecomesExactlyTheImage) {
    folder.write("out.bin", Bytes(0x30000, 'A'));

    ProcessResult result = run();

    EXPECT_TRUE(endedWith(result, 0, text::completed())) << describeEnd(result);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), RECORDS_IMAGE));
}

TEST_F(NoReservation, AFailedRunLeavesAnExistingOutputAsItWas) {
    folder.write("in.mot", RECORDS + "S1070100DEADBEEF00\n");
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = run();

    EXPECT_TRUE(endedWith(result, 1, text::checksumError(0xFCBF, 0x0000))) << describeEnd(result);
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// The bytes written ahead find the full disk before the record outside the
// window is read and reported.
TEST_F(NoReservation, AFullDiskShowsBeforeAnyRecordIsRead) {
    folder.write("in.mot", OUTSIDE_RECORD + RECORDS);

    ProcessResult result = run({"--file-size-limit=65536"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_FALSE(folder.has("out.bin"));
}

// A file system of 64 KiB, mounted for the test's lifetime: a disk that is
// full before the image is written, which the run finds before it reads a
// record.
// Blocks a file has past its end (`fallocate -n`) are its own: a failed
// run that wrote it in place gives back only what it added.
TEST(InPlaceReservation, AFailedRunKeepsTheBlocksTheOutputHadPastItsEnd) {
    SKIP_FOR_WINDOWS_PROGRAM("fallocate(2)");
    TempFolder folder;
    folder.write("in.mot", RECORDS + "S1070100DEADBEEF00\n");
    makeExistingOutput(folder, ExistingOutput::HardLink);
    const int fd = ::open((folder / "other.bin").c_str(), O_WRONLY | O_CLOEXEC);
    const bool allocated = fd >= 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0x20000, 0x100000) == 0;
    if (fd >= 0) ::close(fd);
    if (!allocated) GTEST_SKIP() << "this file system keeps no blocks past a file's end";
    struct stat before {};
    ASSERT_EQ(::stat((folder / "out.bin").c_str(), &before), 0);

    const ProcessResult result = folder.run({"in.mot", "out.bin", "/O"});

    EXPECT_TRUE(result.exited && result.exitStatus == 1) << describeEnd(result);
    EXPECT_EQ(folder.read("other.bin"), OLD_IMAGE);
    struct stat after {};
    ASSERT_EQ(::stat((folder / "out.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_nlink, 2U);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

class SmallDisk {
public:
    explicit SmallDisk(const fs::path& where) : where_(where) {
        fs::create_directory(where_);
        const ProcessResult mounted =
            runProcess("/bin/mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", where_.string()},
                       StandardInput::devNull(), where_.parent_path());
        mounted_ = mounted.exited && mounted.exitStatus == 0;
        if (!mounted_) why_ = describeEnd(mounted) + ": " + mounted.err;
    }
    ~SmallDisk() {
        if (mounted_) runProcess("/bin/umount", {where_.string()}, StandardInput::devNull(), where_.parent_path());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return why_; }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string why_;
};

class FullFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk.mounted())
            GTEST_SKIP() << "no small file system can be mounted here (mount: " << disk.whyNot() << ")";
        folder.write("in.mot", OUTSIDE_RECORD + RECORDS);
    }
    TempFolder folder;
    SmallDisk disk{folder / "disk"};
};

// The default window, 128 KiB, does not fit.
TEST_F(FullFileSystem, IsFoundBeforeAnyRecordAndLeavesNoImage) {
    const ProcessResult result = folder.run({"in.mot", "disk/out.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_FALSE(folder.has("disk/out.bin"));
}

TEST_F(FullFileSystem, IsFoundBeforeAnyRecordAndAnExistingOutputStaysAsItWas) {
    if (testsWindowsProgram()) {
        GTEST_SKIP() << "Wine reserves no space for a file (FileAllocationInfo is not implemented there), so the "
                        "full disk shows only when the image is written into the existing file";
    }
    folder.write("disk/old.bin", OLD_IMAGE);

    const ProcessResult result = folder.run({"in.mot", "disk/old.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::outputFailed())) << describeEnd(result);
    EXPECT_EQ(folder.read("disk/old.bin"), OLD_IMAGE);
}

// Where the file system cannot reserve, a new file that would replace the
// output takes the image's bytes ahead, and a file written in place (a hard
// link) is measured against the free space: either way the full disk shows
// before any record is read, and every name keeps the old image.
class FullFileSystemWithoutReservation : public FullFileSystem, public ::testing::WithParamInterface<ExistingOutput> {};

TEST_P(FullFileSystemWithoutReservation, IsFoundBeforeAnyRecordAndEveryNameKeepsTheOldImage) {
    if (GetParam() == ExistingOutput::SymbolicLink && testsWindowsProgram()) {
        GTEST_SKIP() << "Wine shows a Unix symbolic link as the file it leads to";
    }
    makeExistingOutput(folder, GetParam(), "disk/");

    const ProcessResult result = runHexflatUnder(folder, {"--no-fallocate"}, {"in.mot", "disk/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_TRUE(keptAsItWas(folder, GetParam(), "disk/"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, FullFileSystemWithoutReservation,
                         ::testing::Values(ExistingOutput::Plain, ExistingOutput::SymbolicLink,
                                           ExistingOutput::HardLink),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

// The same in a folder that user NOBODY may not write to: no new file can be
// made there, so the output would be written in place, and the free space
// refuses it first.
TEST_F(FullFileSystem, AnOutputInAFolderThatTakesNoNewFileIsKept) {
    const std::string reason = whyNotAsNobody(folder);
    if (!reason.empty()) GTEST_SKIP() << reason;
    fs::permissions(folder / "in.mot",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(folder / "disk/locked");
    fs::permissions(folder / "disk/locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
    folder.write("disk/locked/old.bin", OLD_IMAGE);
    fs::permissions(folder / "disk/locked/old.bin",
                    fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);

    const ProcessResult result = runHexflatUnder(folder, {"--no-fallocate", "--user=" + std::to_string(NOBODY)},
                                                 {"in.mot", "disk/locked/old.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed())) << describeEnd(result);
    EXPECT_EQ(folder.read("disk/locked/old.bin"), OLD_IMAGE);
}

// A device that is always full: every write fails.
struct FullDiskCase {
    const char* name;
    std::vector<std::string> options;
    StandardInput input;
    Bytes console;
};

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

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
    EXPECT_TRUE(fs::is_character_file("/dev/full")) << "the device must never be removed";
}

// clang-format off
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
// clang-format on

} // namespace
} // namespace e2e
