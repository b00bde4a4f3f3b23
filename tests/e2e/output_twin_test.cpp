// Who the output is, and what it keeps: a link or a file that another user
// planted in a sticky folder is refused where the kernel would refuse it and
// followed where it would follow it; the new file that replaces the old one
// is its twin (permission bits, owner, group, inode flags, extended
// attributes, its ACL exactly); an append-only folder gets the image in
// place or keeps no trace of the run; names far longer than a hidden name
// leaves room for, and the ways the new file gets its name where the file
// system or the kernel lacks a call (the fault launcher's seccomp filters).

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "expected_console.hpp"
#include "fault_launch.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

// A command run by the shell in the folder, as root or (asUser) as NOBODY.
ProcessResult shellIn(const fs::path& where, const std::string& command, bool asUser = false) {
    if (!asUser) return runProcess("/bin/sh", {"-c", command}, StandardInput::devNull(), where);
    return runProcess(faultLauncher(), {"--user=" + std::to_string(NOBODY), "--", "/bin/sh", "-c", command},
                      StandardInput::devNull(), where);
}

bool succeeded(const ProcessResult& result) { return result.exited && result.exitStatus == 0; }

ino_t inodeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ---------------------------------------------------------------------------
// The kernel's protections of sticky folders, set for a test and put back.

// The settings are the whole machine's: test suites run side by side (a
// sanitizer build beside the plain one, suites in root file systems of their
// own) take turns through a name that every process on the machine's
// network sees, an abstract socket's, which goes with the process that holds it.
class KernelSettingsTurn {
public:
    KernelSettingsTurn() {
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const char name[] = "hexflat-tests-kernel-settings";
        std::copy(name, name + sizeof name - 1, address.sun_path + 1); // sun_path[0] == 0: abstract
        const auto length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + sizeof name);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < giveUp) {
            fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd_ < 0) return;
            if (::bind(fd_, reinterpret_cast<const struct sockaddr*>(&address), length) == 0) return;
            ::close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~KernelSettingsTurn() {
        if (fd_ >= 0) ::close(fd_);
    }
    KernelSettingsTurn(const KernelSettingsTurn&) = delete;
    KernelSettingsTurn& operator=(const KernelSettingsTurn&) = delete;

    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

class KernelSetting {
public:
    explicit KernelSetting(std::string name) : path_("/proc/sys/fs/" + std::move(name)) {
        std::ifstream in(path_);
        known_ = static_cast<bool>(in >> before_);
    }
    ~KernelSetting() {
        if (known_) (void)set(before_);
    }
    KernelSetting(const KernelSetting&) = delete;
    KernelSetting& operator=(const KernelSetting&) = delete;

    bool set(int value) const {
        std::ofstream out(path_);
        out << value << '\n';
        out.close();
        return known_ && static_cast<bool>(out);
    }

private:
    std::string path_;
    int before_ = 0;
    bool known_ = false;
};

enum class Planted { Link, DanglingLink, File };

struct PlantedCase {
    const char* name;
    Planted planted;
    bool protectedByKernel; // fs.protected_symlinks=1 and fs.protected_regular=2
};

// The kernel's settings hold for the whole machine, so the rows take their
// turns in one test.
const PlantedCase PLANTED_CASES[] = {
    {"LinkProtected", Planted::Link, true},
    {"LinkUnprotected", Planted::Link, false},
    {"DanglingLinkProtected", Planted::DanglingLink, true},
    {"DanglingLinkUnprotected", Planted::DanglingLink, false},
    {"FileProtected", Planted::File, true},
    {"FileUnprotected", Planted::File, false},
};

// Root converts into sticky/out.bin, which user NOBODY made there: a link to
// root's victim.bin, a link to where nothing is yet, or a file of its own.
void expectFollowedOnlyWhereTheKernelWould(const PlantedCase& row) {
    TempFolder folder;
    const std::string reason = whyNotAsNobody(folder);
    if (!reason.empty()) GTEST_SKIP() << reason;
    folder.write("in.mot", GOOD_RECORD);
    folder.write("victim.bin", OLD_IMAGE);
    fs::create_directory(folder / "sticky");
    fs::permissions(folder / "sticky", fs::perms::all | fs::perms::sticky_bit);
    const std::string plant = row.planted == Planted::Link           ? "ln -s ../victim.bin out.bin"
                              : row.planted == Planted::DanglingLink ? "ln -s ../nothing.bin out.bin"
                                                                     : "printf planted > out.bin; chmod 666 out.bin";
    ASSERT_TRUE(succeeded(shellIn(folder / "sticky", plant, true)));

    ProcessResult result = folder.run({"in.mot", "sticky/out.bin", "/O"});

    if (row.protectedByKernel) {
        EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
        EXPECT_EQ(folder.read("victim.bin"), OLD_IMAGE);
        EXPECT_FALSE(folder.has("nothing.bin"));
        if (row.planted == Planted::File) {
            EXPECT_EQ(folder.read("sticky/out.bin"), "planted");
        }
        EXPECT_EQ(folderEntries(folder / "sticky"), (std::set<std::string>{"out.bin"}));
        return;
    }
    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    const char* holder = row.planted == Planted::Link           ? "victim.bin"
                         : row.planted == Planted::DanglingLink ? "nothing.bin"
                                                                : "sticky/out.bin";
    EXPECT_TRUE(sameBytes(folder.read(holder), GOOD_IMAGE));
    EXPECT_EQ(fs::is_symlink(folder / "sticky/out.bin"), row.planted != Planted::File);
    if (row.planted == Planted::File) {
        struct stat st {};
        ASSERT_EQ(::stat((folder / "sticky/out.bin").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, static_cast<uid_t>(NOBODY));
        EXPECT_EQ(st.st_mode & 07777, 0666U);
    }
}

TEST(PlantedInAStickyFolder, IsFollowedOnlyWhereTheKernelWouldFollowIt) {
    SKIP_FOR_WINDOWS_PROGRAM("sticky folders or symbolic links of another user");
    const KernelSettingsTurn turn;
    if (!turn.held()) GTEST_SKIP() << "another test suite held the kernel's settings for two minutes";
    const KernelSetting symlinks{"protected_symlinks"};
    const KernelSetting regular{"protected_regular"};
    for (const PlantedCase& row : PLANTED_CASES) {
        SCOPED_TRACE(row.name);
        const int level = row.protectedByKernel ? 1 : 0;
        if (!symlinks.set(level) || !regular.set(2 * level)) GTEST_SKIP() << "the kernel's settings cannot be set";
        expectFollowedOnlyWhereTheKernelWould(row);
        if (IsSkipped()) return;
    }
}

// ---------------------------------------------------------------------------
// The new file is the old one's twin.

struct TwinCase {
    const char* name;
    const char* setUp;    // shell, in the folder, on out.bin (and the folder)
    bool asUser;          // out.bin is NOBODY's, and NOBODY runs hexflat
    const char* describe; // shell that prints what must stay, run before and after
};

// The folder out, NOBODY's, for out.bin; the input beside it.
class TwinOfTheOldFileBase : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("POSIX modes, extended attributes or inode flags");
        const std::string reason = whyNotAsNobody(folder);
        if (!reason.empty()) GTEST_SKIP() << reason;
        folder.write("in.mot", GOOD_RECORD);
        fs::create_directory(folder / "out");
        if (::chown((folder / "out").c_str(), NOBODY, NOBODY) != 0) GTEST_SKIP() << "no chown";
    }
    ProcessResult run(bool asUser) const {
        const std::vector<std::string> arguments{"in.mot", "out/out.bin", "/O"};
        return asUser ? runHexflatUnder(folder, {"--user=" + std::to_string(NOBODY)}, arguments)
                      : folder.run(arguments);
    }
    TempFolder folder;
};

class TwinOfTheOldFile : public TwinOfTheOldFileBase, public ::testing::WithParamInterface<TwinCase> {};

TEST_P(TwinOfTheOldFile, KeepsWhatTheOldOneHad) {
    const TwinCase& row = GetParam();
    const fs::path out = folder / "out";
    ASSERT_TRUE(succeeded(shellIn(out, "printf old > out.bin", row.asUser)));
    const ProcessResult setUp = shellIn(out, row.setUp, row.asUser);
    if (!succeeded(setUp)) GTEST_SKIP() << "this file system or system cannot: " << row.setUp << ": " << setUp.err;
    const ProcessResult before = shellIn(out, row.describe);
    ASSERT_TRUE(succeeded(before)) << before.err;
    const ino_t old = inodeOf(out / "out.bin");

    ProcessResult result = run(row.asUser);

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(readFileBytes(out / "out.bin"), GOOD_IMAGE));
    EXPECT_NE(inodeOf(out / "out.bin"), old) << "written in place, not replaced";
    EXPECT_EQ(shellIn(out, row.describe).out, before.out);
    EXPECT_EQ(folderEntries(out), (std::set<std::string>{"out.bin"}));
}

const char* const MODE = "stat -c '%a %u %g' out.bin";
const char* const ATTRIBUTES = "getfattr --absolute-names -d -m - -e hex out.bin";
const char* const ACL = "getfacl -cp out.bin";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Attributes, TwinOfTheOldFile,
    ::testing::Values(
        // A write by a user without CAP_FSETID clears both bits.
        TwinCase{"SetuidAndSetgidOfAnOrdinaryOwner", "chmod 6755 out.bin", true, MODE},
        TwinCase{"StickyBit", "chmod 1644 out.bin", false, MODE},
        TwinCase{"GroupOnlyNotTheRunnersOwn", "chgrp 65534 out.bin", false, MODE},
        // Every write clears file capabilities, also root's.
        TwinCase{"FileCapability", "setfattr -n security.capability -v 0sAQAAAgAgAAAAAAAAAAAAAAAAAAA= out.bin",
                 false, ATTRIBUTES},
        TwinCase{"TrustedAttribute", "setfattr -n trusted.hexflat -v kept out.bin", false, ATTRIBUTES},
        TwinCase{"UserAttributeOfAnOrdinaryOwner", "setfattr -n user.hexflat -v kept out.bin", true, ATTRIBUTES},
        TwinCase{"InodeFlags", "chattr +d +A out.bin", false, "lsattr out.bin"},
        TwinCase{"AclOfItsOwn", "setfacl -m u:65534:r out.bin", false, ACL},
        // The folder's default entries are not the old file's.
        TwinCase{"NoAclUnderAFolderDefault", "setfacl -d -m u:65534:rw .", false, ACL},
        TwinCase{"AclOfItsOwnUnderAFolderDefault", "setfacl -m u:65534:r out.bin && setfacl -d -m g:65534:rw .",
                 false, ACL}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Written in place (out.bin has a second name), the file gets back what the
// write takes from it, or the run is refused before it changes a byte where
// the user could not give it back.

struct InPlaceCase {
    const char* name;
    const char* setUp; // shell, in the folder, on out.bin, before it gets its second name
    bool setUpAsUser;
    bool asUser; // NOBODY runs hexflat
    int status;
    const char* describe;
};

class InPlaceKeeps : public TwinOfTheOldFileBase, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceKeeps, WhatTheWriteTookOrRefusesFirst) {
    const InPlaceCase& row = GetParam();
    const fs::path out = folder / "out";
    ASSERT_TRUE(succeeded(shellIn(out, "printf old > out.bin", true)));
    const ProcessResult setUp = shellIn(out, std::string(row.setUp) + " && ln out.bin other.bin", row.setUpAsUser);
    if (!succeeded(setUp)) GTEST_SKIP() << "this file system or system cannot: " << row.setUp << ": " << setUp.err;
    const ProcessResult before = shellIn(out, row.describe);
    ASSERT_TRUE(succeeded(before)) << before.err;

    ProcessResult result = run(row.asUser);

    if (row.status == 0) {
        EXPECT_TRUE(endedWith(result, 0, text::completed()));
        EXPECT_TRUE(sameBytes(readFileBytes(out / "other.bin"), GOOD_IMAGE));
    } else {
        EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
        EXPECT_TRUE(sameBytes(readFileBytes(out / "other.bin"), "old"));
    }
    EXPECT_EQ(shellIn(out, row.describe).out, before.out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Attributes, InPlaceKeeps,
    ::testing::Values(
        InPlaceCase{"SetuidOfAnOrdinaryOwner", "chmod 6755 out.bin", true, true, 0, MODE},
        // Only the owner may set the bit again that the group member's write clears.
        InPlaceCase{"SetuidOfAnotherOwner", "chown 0:65534 out.bin && chmod 4775 out.bin", false, true, 1, MODE},
        InPlaceCase{"FileCapability", "setfattr -n security.capability -v 0sAQAAAgAgAAAAAAAAAAAAAAAAAAA= out.bin",
                    false, false, 0, ATTRIBUTES},
        InPlaceCase{"FileCapabilityOfAnOrdinaryOwner",
                    "chown 65534:65534 out.bin && "
                    "setfattr -n security.capability -v 0sAQAAAgAgAAAAAAAAAAAAAAAAAAA= out.bin", false, true, 1,
                    ATTRIBUTES}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// A folder that takes new files and lets none be renamed or removed.

class AppendOnlyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_FOR_WINDOWS_PROGRAM("append-only folders (chattr +a)");
        if (::geteuid() != 0) GTEST_SKIP() << "only root may make a folder append-only";
        folder.write("in.mot", GOOD_RECORD);
        fs::create_directory(folder / "log");
        folder.write("log/out.bin", OLD_IMAGE);
        if (!succeeded(shellIn(folder.path(), "chattr +a log"))) GTEST_SKIP() << "no append-only folders here";
    }
    // Before the folder goes, so that it can.
    void TearDown() override { (void)shellIn(folder.path(), "chattr -a log"); }
    TempFolder folder;
};

TEST_F(AppendOnlyFolder, GetsAnExistingOutputInPlace) {
    const ino_t old = inodeOf(folder / "log/out.bin");

    ProcessResult result = folder.run({"in.mot", "log/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("log/out.bin"), GOOD_IMAGE));
    EXPECT_EQ(inodeOf(folder / "log/out.bin"), old);
    EXPECT_EQ(folderEntries(folder / "log"), (std::set<std::string>{"out.bin"}));
}

TEST_F(AppendOnlyFolder, RefusesANewOutputWithNothingLeftBehind) {
    ProcessResult result = folder.run({"in.mot", "log/new.bin"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
    EXPECT_EQ(folderEntries(folder / "log"), (std::set<std::string>{"out.bin"}));
}

// ---------------------------------------------------------------------------
// Names: PATH_MAX only where the kernel applies it, and a hidden name that
// the folder takes whatever the output's name.

// A folder of 3,925 bytes as an absolute name, made piece by piece.
fs::path deepFolder(const TempFolder& folder) {
    fs::path deep = folder.path();
    while (deep.string().size() + 201 < 3925) deep /= std::string(200, 'd');
    deep /= std::string(3925 - deep.string().size() - 1, 'e');
    fs::create_directories(deep);
    return deep;
}

TEST(LongOutputName, OfAnAbsolutePathNearPathMaxIsCreatedAndReplaced) {
    SKIP_FOR_WINDOWS_PROGRAM("names of 4,086 bytes");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    const std::string output = (deepFolder(folder) / std::string(160, 'n')).string();
    ASSERT_EQ(output.size(), 4086U);

    for (const char* run : {"created", "replaced"}) {
        ProcessResult result = folder.run({"in.mot", output, "/O"});
        EXPECT_TRUE(endedWith(result, 0, text::completed())) << run;
        EXPECT_TRUE(sameBytes(readFileBytes(output), GOOD_IMAGE)) << run;
        EXPECT_EQ(folderEntries(fs::path(output).parent_path()).size(), 1U) << run;
    }
}

// The link's folder and its relative target together pass PATH_MAX; cat
// reads through it, and so does the run.
TEST(LongOutputName, OfALinkTargetBeyondPathMaxIsFollowed) {
    SKIP_FOR_WINDOWS_PROGRAM("names of 4,086 bytes");
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    const fs::path deep = deepFolder(folder);
    const std::string down = "../" + deep.filename().string() + "/";
    std::string target = down;
    while (deep.string().size() + 1 + target.size() + 10 <= std::size_t{PATH_MAX}) target += down;
    target += "target.bin";
    fs::create_symlink(target, deep / "link.bin");
    fs::create_directory_symlink(deep, folder / "short");
    std::ofstream(deep / "target.bin") << OLD_IMAGE;
    ASSERT_EQ(shellIn(folder.path(), "cat short/link.bin").out, OLD_IMAGE);

    ProcessResult result = folder.run({"in.mot", "short/link.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(readFileBytes(deep / "target.bin"), GOOD_IMAGE));
    EXPECT_TRUE(fs::is_symlink(deep / "link.bin"));
}

// ---------------------------------------------------------------------------
// The ways the new file gets its name, each where the system lacks a call.

struct NamingCase {
    const char* name;
    std::vector<std::string> launcher; // the calls the system lacks
    bool outputThere;
    std::string output;
};

class NewFileNaming : public ::testing::TestWithParam<NamingCase> {
protected:
    void SetUp() override { SKIP_FOR_WINDOWS_PROGRAM("seccomp filters"); }
    TempFolder folder;
};

// A created output has the mode 0666 leaves under the umask; a replaced
// one takes the name; no second name is left either way.
TEST_P(NewFileNaming, GivesTheNameAndLeavesNoOtherBehind) {
    const NamingCase& row = GetParam();
    folder.write("in.mot", GOOD_RECORD);
    if (row.outputThere) folder.write(row.output, OLD_IMAGE);
    const mode_t umask = ::umask(0);
    ::umask(umask);

    ProcessResult result = runHexflatUnder(folder, row.launcher, {"in.mot", row.output, "/O"});

    EXPECT_TRUE(endedWith(result, 0, text::completed())) << result.err;
    EXPECT_TRUE(sameBytes(folder.read(row.output), GOOD_IMAGE));
    EXPECT_EQ(folderEntries(folder), (std::set<std::string>{"in.mot", row.output}));
    if (!row.outputThere) {
        EXPECT_EQ(fs::status(folder / row.output).permissions(), static_cast<fs::perms>(0666 & ~umask));
    }
}

const std::string LONG_NAME(250, 'x');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Calls, NewFileNaming,
    ::testing::Values(
        NamingCase{"Created", {}, false, "out.bin"},
        NamingCase{"CreatedWithoutNamelessFiles", {"--no-tmpfile"}, false, "out.bin"},
        NamingCase{"CreatedWithoutNamelessFilesOrRenameWithoutReplacing",
                   {"--no-tmpfile", "--no-noreplace-rename"}, false, "out.bin"},
        NamingCase{"CreatedWithoutRenameWithoutReplacing", {"--no-noreplace-rename"}, false, "out.bin"},
        // A user before Linux 6.10 may not link a file by its descriptor.
        NamingCase{"CreatedWithoutLinkingByDescriptor", {"--no-empty-path-link"}, false, "out.bin"},
        NamingCase{"ReplacedWithoutLinkingByDescriptor", {"--no-empty-path-link"}, true, "out.bin"},
        // The hidden name must fit the folder's limit of 255 bytes.
        NamingCase{"ReplacedWithALongName", {}, true, LONG_NAME},
        NamingCase{"ReplacedWithALongNameWithoutNamelessFiles", {"--no-tmpfile"}, true, LONG_NAME}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A new file that cannot be made for want of an inode is no reason to write
// in place: the image would not get in either, and the old one stays.
TEST(NoInodeLeft, RefusesAndKeepsTheOldImage) {
    SKIP_FOR_WINDOWS_PROGRAM("tmpfs");
    if (::geteuid() != 0) GTEST_SKIP() << "only root may mount";
    TempFolder folder;
    fs::create_directory(folder / "mnt");
    // The root folder and out.bin take the only inodes.
    if (::mount("tmpfs", (folder / "mnt").c_str(), "tmpfs", 0, "nr_inodes=2,size=1m") != 0) {
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    }
    folder.write("in.mot", GOOD_RECORD);
    std::ofstream(folder / "mnt/out.bin") << OLD_IMAGE;

    ProcessResult result = folder.run({"in.mot", "mnt/out.bin", "/O"});

    EXPECT_TRUE(endedWith(result, 1, text::outputFailed()));
    EXPECT_EQ(readFileBytes(folder / "mnt/out.bin"), OLD_IMAGE);
    ::umount((folder / "mnt").c_str());
}

} // namespace
} // namespace e2e
