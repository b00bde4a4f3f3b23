// What only the Windows program has: the CR LF of its text stream on every
// line end of every message, file names in any script through the wide
// command line and file calls, the read-only attribute and a hard link as the
// output, input and output on two volumes whose files share their numbers.
// The cases skip themselves for other programs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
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

const std::string BAD_CHECKSUM = "S1070100DEADBEEF00\n";

class WindowsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsWindowsProgram()) GTEST_SKIP() << "the program under test is no Windows program";
    }
    TempFolder folder;
};

struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string input; // in.mot
    bool outputExists; // out.bin there before the run
    Bytes answer;      // standard input
    int lineEnds;      // line feeds the messages hold
};

class EveryMessage : public ::testing::TestWithParam<MessageCase> {};

// Every line feed comes as CR LF, and no carriage return stands anywhere
// else: the console's texts are a text stream, every other byte as it is.
TEST_P(EveryMessage, EndsItsLinesWithCrLf) {
    if (!testsWindowsProgram()) GTEST_SKIP() << "the program under test is no Windows program";
    TempFolder folder;
    folder.write("in.mot", GetParam().input);
    if (GetParam().outputExists) folder.write("out.bin", OLD_IMAGE);

    const ProcessResult result = folder.run(GetParam().arguments, StandardInput::pipe(GetParam().answer));

    const Bytes& out = result.out;
    int crLf = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
            EXPECT_TRUE(i > 0 && out[i - 1] == '\r') << "a bare line feed at " << i << ": " << escaped(out);
            ++crLf;
        } else if (out[i] == '\r') {
            EXPECT_TRUE(i + 1 < out.size() && out[i + 1] == '\n') << "a bare carriage return at " << i;
        }
    }
    EXPECT_EQ(crLf, GetParam().lineEnds) << escaped(out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Messages, EveryMessage,
    ::testing::Values(MessageCase{"UsageScreen", {}, "", false, "", 9},
                      MessageCase{
                          "WindowLineAndCompletion", {"in.mot", "out.bin", "/ROM=0,FFFF"}, GOOD_RECORD, false, "", 2},
                      MessageCase{"AddressSetError", {"in.mot", "out.bin", "/ROM=200,100"}, "", false, "", 2},
                      MessageCase{"RomSizeError", {"in.mot", "out.bin", "/ROM=0,E"}, "", false, "", 2},
                      MessageCase{"InputMissing", {"none.mot", "out.bin"}, "", false, "", 1},
                      MessageCase{"InputIsAFolder", {".", "out.bin"}, "", false, "", 1},
                      MessageCase{"SameFile", {"in.mot", "in.mot"}, GOOD_RECORD, false, "", 1},
                      MessageCase{"QuestionDeclined", {"in.mot", "out.bin"}, GOOD_RECORD, true, "n", 2},
                      MessageCase{"OutputIsAFolder", {"in.mot", "."}, GOOD_RECORD, false, "", 1},
                      MessageCase{"AddressOver", {"in.mot", "out.bin", "/ROM=1000,1FFF"}, GOOD_RECORD, false, "", 3},
                      MessageCase{"LineSizeErrorHasNoLineEnd", {"in.mot", "out.bin"}, "S1030100FB\n", false, "", 0},
                      MessageCase{"ChecksumError", {"in.mot", "out.bin"}, BAD_CHECKSUM, false, "", 4}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Names outside the system's code page, one beyond the 16-bit plane among
// them, reach the files exactly: here as the UTF-8 names Wine gives them.
TEST_F(WindowsProgram, FileNamesInAnyScriptAreOpenedAndCreatedUnderTheirOwnNames) {
    const std::string input = "入力データ été Ωμέγα.mot";
    const std::string output = "出力 \xF0\x9F\x92\xBE ROM.bin"; // U+1F4BE, a surrogate pair in UTF-16
    folder.write(input, GOOD_RECORD);

    const ProcessResult result = folder.run({input, output});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    ASSERT_TRUE(folder.has(output)) << "the image went elsewhere";
    EXPECT_TRUE(sameBytes(folder.read(output), GOOD_IMAGE));
}

TEST_F(WindowsProgram, AnExistingOutputWithAUnicodeNameIsAskedAbout) {
    const std::string output = "ROM \xE2\x82\xAC \xF0\x9F\x92\xBE.bin";
    folder.write("in.mot", GOOD_RECORD);
    folder.write(output, OLD_IMAGE);

    const ProcessResult result = folder.run({"in.mot", output}, StandardInput::pipe("n"));

    EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::declined()));
    EXPECT_EQ(folder.read(output), OLD_IMAGE);
}

// The read-only attribute (Wine shows a file that nobody may write as one)
// refuses the output after /O as after the question, and the file stays.
TEST_F(WindowsProgram, AReadOnlyOutputIsRefusedAfterSlashOAndStaysUntouched) {
    folder.write("in.mot", GOOD_RECORD);
    folder.write("out.bin", OLD_IMAGE);
    fs::permissions(folder / "out.bin", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const ProcessResult result = folder.run({"in.mot", "out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
}

// A second name of another file: the file both names share receives the
// image.
TEST_F(WindowsProgram, AHardLinkAsTheOutputReceivesTheImage) {
    folder.write("in.mot", GOOD_RECORD);
    folder.write("other.bin", OLD_IMAGE);
    fs::create_hard_link(folder / "other.bin", folder / "out.bin");

    const ProcessResult result = folder.run({"in.mot", "out.bin"}, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 0, text::overwriteQuestion() + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
    EXPECT_TRUE(sameBytes(folder.read("other.bin"), GOOD_IMAGE));
    EXPECT_EQ(fs::hard_link_count(folder / "other.bin"), 2u);
}

// Two volumes whose files have the same numbers: two fresh tmpfs mounts in
// the folder, each holding in.mot as its first file. Wine numbers a file by
// its inode alone and tells no volume for a mount that none of its drives
// names; through the drives R: and S: of the prefix, it tells each drive's
// own serial. Either way they are two files: the run converts one into the
// other, also when they agree in size and times.
class TwoVolumes : public WindowsProgram {
protected:
    void SetUp() override {
        WindowsProgram::SetUp();
        if (IsSkipped()) return;
        if (::geteuid() != 0) GTEST_SKIP() << "mounting the two volumes needs root";
        for (const char* volume : {"a", "b"}) {
            fs::create_directory(folder / volume);
            ASSERT_EQ(::mount("tmpfs", (folder / volume).c_str(), "tmpfs", 0, "size=1m"), 0) << volume;
            mounted.push_back(folder / volume);
        }
        folder.write("a/in.mot", GOOD_RECORD);
        folder.write("b/in.mot", OLD_IMAGE);
        struct stat a {};
        struct stat b {};
        ASSERT_EQ(::stat((folder / "a/in.mot").c_str(), &a), 0);
        ASSERT_EQ(::stat((folder / "b/in.mot").c_str(), &b), 0);
        ASSERT_EQ(a.st_ino, b.st_ino) << "the two mounts number their first files apart";
    }

    void TearDown() override {
        for (const fs::path& drive : drives) fs::remove(drive);
        for (const fs::path& volume : mounted) ::umount2(volume.c_str(), MNT_DETACH);
    }

    // The prefix's drive letter leads to the volume.
    void nameDrive(const char* letter, const char* volume) {
        const std::vector<std::string>& launcher = hexflatLauncher();
        ASSERT_FALSE(launcher.empty()) << "no Wine prefix: the program is started without a launcher";
        const fs::path drive = fs::path(launcher.back()) / "dosdevices" / letter;
        fs::remove(drive);
        fs::create_directory_symlink(folder / volume, drive);
        drives.push_back(drive);
    }

    // Both files get the same bytes and times: the modification time set,
    // the change time the clock's at that moment, tried until one tick of
    // the clock holds both settings.
    void writeBothInOneStep() {
        folder.write("b/in.mot", GOOD_RECORD);
        const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
        for (int attempt = 0; attempt < 50; ++attempt) {
            ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "a/in.mot").c_str(), times, 0), 0);
            ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "b/in.mot").c_str(), times, 0), 0);
            struct stat a {};
            struct stat b {};
            ASSERT_EQ(::stat((folder / "a/in.mot").c_str(), &a), 0);
            ASSERT_EQ(::stat((folder / "b/in.mot").c_str(), &b), 0);
            if (a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec) return;
        }
        FAIL() << "the two files' change times never agreed";
    }

    std::vector<fs::path> mounted;
    std::vector<fs::path> drives;
};

TEST_F(TwoVolumes, WithoutDriveNamesHoldTwoFiles) {
    const ProcessResult result = folder.run({"a/in.mot", "b/in.mot", "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("b/in.mot"), GOOD_IMAGE));
}

// Wine tells no volume here, and the two files agree in number, size and
// every time: only the folders the volumes are mounted at tell them apart.
TEST_F(TwoVolumes, WithoutDriveNamesHoldTwoFilesWrittenInOneStep) {
    ASSERT_NO_FATAL_FAILURE(writeBothInOneStep());

    const ProcessResult result = folder.run({"a/in.mot", "b/in.mot", "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("b/in.mot"), GOOD_IMAGE));
}

// The folder a volume is mounted at tells it: two names of one file on it
// are still one file.
TEST_F(TwoVolumes, WithoutDriveNamesKeepTwoNamesOfOneFileOne) {
    fs::create_hard_link(folder / "a/in.mot", folder / "a/second.mot");

    const ProcessResult result = folder.run({"a/in.mot", "a/second.mot", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::sameFile()));
    EXPECT_EQ(folder.read("a/in.mot"), GOOD_RECORD);
}

TEST_F(TwoVolumes, WithTheirOwnSerialsHoldTwoFiles) {
    ASSERT_NO_FATAL_FAILURE(nameDrive("r:", "a"));
    ASSERT_NO_FATAL_FAILURE(nameDrive("s:", "b"));

    const ProcessResult result = folder.run({"R:\\in.mot", "S:\\in.mot", "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("b/in.mot"), GOOD_IMAGE));
}

} // namespace
} // namespace e2e
