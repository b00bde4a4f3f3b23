// A crash right after 変換終了: the file system is cut off as a power cut
// would (the shutdown ioctl, as xfstests does, through xfs_io), unmounted
// and mounted again. Each output, replaced, created or written in place,
// holds the new image under its name, and no file of the run stands beside
// it. One file system of each kind, on a loop device, for all three outputs
// (as root; skipped where loop devices cannot be mounted).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

struct CrashedFileSystem {
    const char* name;
    const char* mkfs;
    int megabytes; // xfs takes no file system smaller than 300 MiB
};

ProcessResult shell(const std::string& command, const fs::path& where) {
    return runProcess("/bin/sh", {"-c", command}, StandardInput::devNull(), where, std::chrono::seconds(60));
}

bool succeeded(const ProcessResult& result) { return result.exited && result.exitStatus == 0; }

class CrashAfterCompletion : public ::testing::TestWithParam<CrashedFileSystem> {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("file systems on loop devices");
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
        fs::create_directory(folder / "mnt");
        const ProcessResult made =
            shell("truncate -s " + std::to_string(GetParam().megabytes) + "M disk.img && " + GetParam().mkfs +
                      " disk.img >/dev/null 2>&1 && mount -o loop disk.img mnt",
                  folder.path());
        if (!succeeded(made)) GTEST_SKIP() << "no " << GetParam().name << " on a loop device here: " << made.err;
        mounted = true;
    }
    void TearDown() override {
        if (mounted) shell("umount mnt", folder.path());
    }

    // Everything written so far on the disk, as a crash would find it.
    void syncAll() const {
        const int fd = ::open((folder / "mnt").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::syncfs(fd), 0);
        ::close(fd);
    }

    TempFolder folder;
    bool mounted = false;
};

TEST_P(CrashAfterCompletion, LeavesTheNewImageUnderEveryNameAndNothingBeside) {
    fs::create_directory(folder / "mnt/d");
    folder.write("in.mot", GOOD_RECORD);
    folder.write("mnt/d/out.bin", OLD_IMAGE);
    folder.write("mnt/d/linked.bin", OLD_IMAGE);
    fs::create_hard_link(folder / "mnt/d/linked.bin", folder / "mnt/d/other.bin"); // written in place
    ASSERT_NO_FATAL_FAILURE(syncAll());

    for (const char* output : {"mnt/d/out.bin", "mnt/d/new.bin", "mnt/d/linked.bin"}) {
        const ProcessResult result = folder.run({"in.mot", output, "/O"});
        ASSERT_TRUE(endedWith(result, 0, text::completed())) << output << ": " << describeEnd(result);
    }
    const ProcessResult cut = shell("xfs_io -x -c 'shutdown -f' mnt && umount mnt", folder.path());
    if (!succeeded(cut)) {
        // Unmounted whatever happened, so that nothing is left mounted.
        mounted = !succeeded(shell("umount mnt", folder.path()));
        GTEST_SKIP() << "this kernel cannot cut " << GetParam().name << " off: " << cut.err;
    }
    mounted = false;
    const ProcessResult again = shell("mount -o loop disk.img mnt", folder.path());
    ASSERT_TRUE(succeeded(again)) << again.err;
    mounted = true;

    for (const char* name : {"out.bin", "new.bin", "linked.bin", "other.bin"}) {
        EXPECT_TRUE(sameBytes(folder.read(std::string("mnt/d/") + name), GOOD_IMAGE)) << name;
    }
    EXPECT_EQ(folderEntries(folder / "mnt/d"),
              (std::set<std::string>{"linked.bin", "new.bin", "other.bin", "out.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashAfterCompletion,
                         ::testing::Values(CrashedFileSystem{"ext4", "mkfs.ext4 -q", 64},
                                           CrashedFileSystem{"xfs", "mkfs.xfs -q", 300}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
