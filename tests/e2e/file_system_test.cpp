// The output on real file systems, nearly full, each mounted from a loop
// device for the test (as root; skipped where mounting is not allowed):
// btrfs, which writes every block anew, ext2, which reserves nothing, xfs,
// ext4 and tmpfs. Whether the old output is of a few KiB or of the window's
// size, the run either puts the whole image in place or refuses before the
// first record, and a refused or failed run leaves the old image, its time
// and the free space as they were. Making and mounting a file system takes
// seconds, so each kind is made once and its runs take turns on it, the
// file system emptied after each.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

constexpr std::uintmax_t WINDOW_SIZE = 0x100000; // 1 MiB
const std::vector<std::string> WINDOW{"/ROM=0,FFFFF", "/O"};
const Bytes NEW_IMAGE = ffImage(WINDOW_SIZE, {{0x100, hexBytes("DEADBEEF")}});
const Bytes LARGE_OLD_IMAGE = Bytes(WINDOW_SIZE, 'o');

struct FileSystemKind {
    const char* name;
    const char* mkfs; // the command that makes it in an image file, or null for tmpfs
    int megabytes;    // the image file's size
    bool copyOnWrite; // every block written anew, so an in-place image needs room for all of it
};

ProcessResult shell(const std::string& command, const fs::path& where) {
    return runProcess("/bin/sh", {"-c", command}, StandardInput::devNull(), where, std::chrono::seconds(60));
}

std::uintmax_t freeBytes(const fs::path& where) {
    ::sync(); // btrfs counts its free space once the changes are committed
    struct statvfs system {};
    return ::statvfs(where.c_str(), &system) == 0 ? std::uintmax_t{system.f_bavail} * system.f_frsize : 0;
}

// A file system mounted at folder/mnt for the object's lifetime.
class MountedFileSystem {
public:
    MountedFileSystem(const TempFolder& folder, const FileSystemKind& kind) : where_(folder / "mnt") {
        fs::create_directory(where_);
        std::string mount;
        if (kind.mkfs == nullptr) {
            mount = "mount -t tmpfs -o size=" + std::to_string(kind.megabytes) + "m tmpfs mnt";
        } else {
            mount = "truncate -s " + std::to_string(kind.megabytes) + "M disk.img && " + kind.mkfs +
                    " disk.img >/dev/null 2>&1 && mount -o loop disk.img mnt";
        }
        const ProcessResult result = shell(mount, folder.path());
        mounted_ = result.exited && result.exitStatus == 0;
        if (!mounted_) why_ = describeEnd(result) + ": " + result.err;
    }
    ~MountedFileSystem() {
        if (mounted_) shell("umount mnt", where_.parent_path());
    }
    MountedFileSystem(const MountedFileSystem&) = delete;
    MountedFileSystem& operator=(const MountedFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return why_; }

    // Fills the file system until `room` bytes are left free, as nearly as
    // its blocks allow.
    void leaveFree(std::uintmax_t room) const {
        const std::uintmax_t free = freeBytes(where_);
        if (free <= room) return;
        const std::uintmax_t fill = (free - room) / 4096 * 4096;
        // fallocate where it can, else written out (ext2).
        shell("fallocate -l " + std::to_string(fill) + " filler 2>/dev/null || head -c " + std::to_string(fill) +
                  " /dev/zero > filler 2>/dev/null; true",
              where_);
    }

    // Removes everything the runs left, so that the next one finds the
    // file system as it was made.
    void empty() const {
        for (const fs::directory_entry& entry : fs::directory_iterator(where_)) {
            if (entry.path().filename() != "lost+found") fs::remove_all(entry.path());
        }
    }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string why_;
};

struct NearlyFullCase {
    const char* name;
    bool large;          // the old output is of the window's size, else a few bytes
    bool hardLink;       // it has a second name, so it is written in place
    std::uintmax_t room; // the free space left
    bool badRecord;      // the input fails after its first record
};

void PrintTo(const FileSystemKind& kind, std::ostream* os) { *os << kind.name; }

class NearlyFullFileSystem : public ::testing::TestWithParam<FileSystemKind> {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("file systems mounted from loop devices");
        if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
        if (GetParam().mkfs != nullptr) {
            const std::string mkfs = GetParam().mkfs;
            const std::string tool = mkfs.substr(0, mkfs.find(' '));
            const ProcessResult found = shell("command -v " + tool, folder.path());
            if (!found.exited || found.exitStatus != 0) GTEST_SKIP() << tool << " is not installed";
        }
        disk = std::make_unique<MountedFileSystem>(folder, GetParam());
        if (!disk->mounted()) GTEST_SKIP() << "cannot mount " << GetParam().name << " here: " << disk->whyNot();
    }

    void expectWholeImageOrOldOne(const NearlyFullCase& run);

    TempFolder folder;
    std::unique_ptr<MountedFileSystem> disk;
};

void NearlyFullFileSystem::expectWholeImageOrOldOne(const NearlyFullCase& run) {
    const FileSystemKind& kind = GetParam();
    const Bytes old = run.large ? LARGE_OLD_IMAGE : OLD_IMAGE;
    folder.write("in.mot", GOOD_RECORD + (run.badRecord ? "S1070100DEADBEEF00\n" : ""));
    folder.write("mnt/out.bin", old);
    if (run.hardLink) fs::create_hard_link(folder / "mnt/out.bin", folder / "mnt/other.bin");
    const auto oldTime = fs::last_write_time(folder / "mnt/out.bin") - std::chrono::hours(24);
    fs::last_write_time(folder / "mnt/out.bin", oldTime);
    disk->leaveFree(run.room);
    const std::uintmax_t freeBefore = freeBytes(folder / "mnt");

    std::vector<std::string> arguments{"in.mot", "mnt/out.bin"};
    arguments.insert(arguments.end(), WINDOW.begin(), WINDOW.end());
    const ProcessResult result = folder.run(arguments);

    // A new file needs the whole image's room; a file written in place the
    // blocks it lacks, or on a copy-on-write file system all of them. With
    // plenty more than that the run must succeed; with less it may, where
    // root's reserved blocks take it, or refuse. Nothing else may happen.
    // (The free space that btrfs tells leaves out the room for its own
    // blocks, which a disk filled up to the last block lacks.)
    const std::uintmax_t needed = run.hardLink && !kind.copyOnWrite && run.large ? 0 : WINDOW_SIZE;
    const bool succeeded = result.exited && result.exitStatus == 0;
    if (!run.badRecord && !kind.copyOnWrite && freeBefore >= needed + 2 * WINDOW_SIZE) {
        EXPECT_TRUE(succeeded) << describeEnd(result) << ", " << freeBefore << " bytes free";
    }
    if (succeeded) {
        EXPECT_FALSE(run.badRecord);
        EXPECT_TRUE(endedWith(result, 0, text::windowLine(0, 0xFFFFF, 0x100000) + text::completed()));
        EXPECT_TRUE(sameBytes(folder.read("mnt/out.bin"), NEW_IMAGE));
    } else {
        if (!run.badRecord) {
            // Refused before the first record is read.
            EXPECT_TRUE(endedWith(result, 1, text::windowLine(0, 0xFFFFF, 0x100000) + text::outputFailed()))
                << describeEnd(result) << ", " << freeBefore << " bytes free";
        } else {
            EXPECT_TRUE(result.exited && result.exitStatus == 1) << describeEnd(result);
        }
        EXPECT_TRUE(sameBytes(folder.read("mnt/out.bin"), old));
        EXPECT_EQ(fs::last_write_time(folder / "mnt/out.bin"), oldTime);
        // Blocks reserved and not given back would show here (a little
        // slack for the file system's own bookkeeping).
        EXPECT_GE(freeBytes(folder / "mnt") + 65536, freeBefore);
    }
    if (run.hardLink) {
        EXPECT_EQ(folder.read("mnt/other.bin"), folder.read("mnt/out.bin"));
    }
    std::set<std::string> expected{"filler", "out.bin"};
    if (run.hardLink) expected.insert("other.bin");
    std::set<std::string> entries = folderEntries(folder / "mnt");
    entries.erase("lost+found");
    if (!fs::exists(folder / "mnt/filler")) expected.erase("filler");
    EXPECT_EQ(entries, expected) << "a file of the run was left behind";
}

const NearlyFullCase NEARLY_FULL_RUNS[] = {
    {"SmallOldNoRoom", false, false, 256 * 1024, false},
    {"LargeOldNoRoom", true, false, 512 * 1024, false},
    {"SmallOldRoom", false, false, 4 * WINDOW_SIZE, false},
    {"SmallOldRoomBadRecord", false, false, 4 * WINDOW_SIZE, true},
    {"HardLinkLargeOldNoRoom", true, true, 512 * 1024, false},
    {"HardLinkSmallOldNoRoom", false, true, 256 * 1024, false},
    {"HardLinkSmallOldRoomBadRecord", false, true, 4 * WINDOW_SIZE, true},
};

TEST_P(NearlyFullFileSystem, PutsTheWholeImageInPlaceOrKeepsTheOldOne) {
    for (const NearlyFullCase& run : NEARLY_FULL_RUNS) {
        SCOPED_TRACE(run.name);
        expectWholeImageOrOldOne(run);
        disk->empty();
    }
}

const FileSystemKind FILE_SYSTEM_KINDS[] = {
    {"btrfs", "mkfs.btrfs -f -M -d single -m single", 24, true},
    {"ext2", "mkfs.ext2 -F -q", 8, false},
    {"ext4", "mkfs.ext4 -F -q", 16, false},
    {"xfs", "mkfs.xfs -f -q", 300, false},
    {"tmpfs", nullptr, 8, false},
};

INSTANTIATE_TEST_SUITE_P(FileSystems, NearlyFullFileSystem, ::testing::ValuesIn(FILE_SYSTEM_KINDS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace e2e
