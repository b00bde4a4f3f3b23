// How the Windows program puts a new image at an existing output's name:
// in one step, so that a reader never finds the name missing, and with the
// replaced file's attributes and access rules on the image. Wine keeps a
// file's DOS attributes in its extended attribute user.DOSATTRIB and its
// access rules in its Unix mode, where the tests read them. The cases skip
// themselves for other programs.
//
// Wine refuses the rename with POSIX semantics (FileRenameInfoEx), so these
// runs take the move that replaces (MoveFileExW); both are one rename(2)
// here. Which call a real Windows takes is in tests/windows/CHECKLIST.md.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;
namespace fs = std::filesystem;

constexpr unsigned long HIDDEN = 0x2;
constexpr unsigned long SYSTEM = 0x4;

class WindowsReplace : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsWindowsProgram()) GTEST_SKIP() << "the program under test is no Windows program";
        folder.write("in.mot", GOOD_RECORD);
    }
    TempFolder folder;
};

// The DOS attributes Wine keeps for the file; 0 where it keeps none.
unsigned long dosAttributes(const fs::path& file) {
    char text[32] = {};
    const ssize_t length = ::getxattr(file.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
    return length > 0 ? std::strtoul(text, nullptr, 16) : 0;
}

void setDosAttributes(const fs::path& file, const std::string& text) {
    ASSERT_EQ(::setxattr(file.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0), 0)
        << "this file system takes no user attributes";
}

// A reader that looks at the name over and over while runs replace the file
// there finds a file every time. The image is large enough (4 MiB) that a
// replace made of steps shows its gap to the reader.
TEST_F(WindowsReplace, TheNameIsNeverMissingWhileRunsReplaceTheFile) {
    folder.write("out.bin", OLD_IMAGE);
    const fs::path output = folder / "out.bin";
    std::atomic<bool> runsEnded{false};
    long looks = 0;
    long missing = 0;
    std::thread reader([&] {
        struct stat status {};
        // At least one look after the last run.
        for (bool last = false; !last;) {
            last = runsEnded.load();
            ++looks;
            if (::lstat(output.c_str(), &status) != 0) ++missing;
        }
    });
    for (int run = 0; run < 8; ++run) {
        const ProcessResult result = folder.run({"in.mot", "out.bin", "/O", "/ROM=0,3FFFFF"});
        EXPECT_TRUE(endedWith(result, 0, text::windowLine(0, 0x3FFFFF, 0x400000) + text::completed())) << run;
    }
    runsEnded = true;
    reader.join();
    EXPECT_EQ(missing, 0) << "the name was missing at " << missing << " of " << looks << " looks";
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x400000, {{0x100, hexBytes("DEADBEEF")}})));
    EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"in.mot", "out.bin"}));
}

// The image keeps the replaced file's attributes but never the hidden one
// its new file has while it is written; a created output has none.
TEST_F(WindowsReplace, TheImageTakesTheReplacedFilesAttributesAndNotTheHiddenOne) {
    const struct {
        const char* name;
        const char* before; // user.DOSATTRIB of out.bin, or no out.bin
        unsigned long after;
    } cases[] = {{"Created", nullptr, 0}, {"Plain", "0x0", 0}, {"System", "0x4", SYSTEM}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove(folder / "out.bin");
        if (row.before != nullptr) {
            folder.write("out.bin", OLD_IMAGE);
            ASSERT_NO_FATAL_FAILURE(setDosAttributes(folder / "out.bin", row.before));
        }

        const ProcessResult result = folder.run({"in.mot", "out.bin", "/O"});

        EXPECT_TRUE(endedWith(result, 0, text::completed()));
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
        EXPECT_EQ(dosAttributes(folder / "out.bin") & (HIDDEN | SYSTEM), row.after);
    }
}

// The replaced file's access rules go with the image, and no more: Wine
// shows rules that give others nothing as a mode without their bits, and
// a file read by all keeps mode 0644.
TEST_F(WindowsReplace, TheImageTakesTheReplacedFilesAccessRules) {
    using fs::perms;
    const struct {
        const char* name;
        perms before;
        perms others; // what others may do with the image
    } cases[] = {{"OwnerAlone", perms::owner_read | perms::owner_write, perms::none},
                 {"ReadByAll", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
                  perms::others_read}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        folder.write("out.bin", OLD_IMAGE);
        fs::permissions(folder / "out.bin", row.before);

        const ProcessResult result = folder.run({"in.mot", "out.bin", "/O"});

        EXPECT_TRUE(endedWith(result, 0, text::completed()));
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
        const perms rights = fs::status(folder / "out.bin").permissions();
        EXPECT_EQ(rights & perms::others_all, row.others) << std::oct << static_cast<unsigned>(rights);
        EXPECT_NE(rights & perms::owner_write, perms::none);
    }
}

} // namespace
} // namespace e2e
