#include "platform/windows/same_file.hpp"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t UNKNOWN = 0;
constexpr std::uint64_t VOLUME_C = 0x5A3C1E07;
constexpr std::uint64_t VOLUME_D = 0x1B44E0C2;

// A file as a handle tells it: on volume, with an identifier whose first and
// last bytes are given (a ReFS identifier differs anywhere in its 16 bytes),
// and with one state of size and times.
FileIdentity fileOn(std::uint64_t volume, std::uint8_t low, std::uint8_t high = 0) {
    FileIdentity identity;
    identity.volume = volume;
    identity.file[0] = low;
    identity.file[15] = high;
    identity.stateKnown = true;
    identity.size = 0x20000;
    identity.created = 133'000'000'000'000'000;
    identity.written = 133'000'000'100'000'000;
    identity.changed = 133'000'000'100'000'000;
    return identity;
}

// Wine's file on a mount that no drive names: no serial, the folder of the
// mount found from the handle's name. Two fresh mounts give their first
// files the same number, and a file each written in one step the same size
// and times.
FileIdentity fileMountedAt(const wchar_t* folder, std::uint8_t low) {
    FileIdentity identity = fileOn(UNKNOWN, low);
    identity.mountFolder = folder;
    return identity;
}

const wchar_t* const MOUNT_A = L"\\\\?\\Z:\\tmp\\a\\";
const wchar_t* const MOUNT_B = L"\\\\?\\Z:\\tmp\\b\\";

FileIdentity withoutState(FileIdentity identity) {
    identity.stateKnown = false;
    return identity;
}

FileIdentity writtenLater(FileIdentity identity) {
    identity.written += 1;
    return identity;
}

FileIdentity grown(FileIdentity identity) {
    identity.size += 1;
    return identity;
}

FileIdentity createdLater(FileIdentity identity) {
    identity.created += 1;
    return identity;
}

FileIdentity changedLater(FileIdentity identity) {
    identity.changed += 1;
    return identity;
}

struct SameFileCase {
    const char* name;
    FileIdentity a;
    FileIdentity b;
    bool same;      // sameFile: told to be one file
    bool mayBeSame; // mayBeSameFile: not told apart
};

void PrintTo(const SameFileCase& row, std::ostream* os) { *os << row.name; }

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, NeedsTheSameVolumeAndTheWholeIdentifier) {
    const SameFileCase& row = GetParam();
    EXPECT_EQ(sameFile(row.a, row.b), row.same);
    EXPECT_EQ(sameFile(row.b, row.a), row.same) << "the order of the two changed the answer";
    EXPECT_EQ(mayBeSameFile(row.a, row.b), row.mayBeSame);
    EXPECT_EQ(mayBeSameFile(row.b, row.a), row.mayBeSame) << "the order of the two changed the answer";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Identities, SameFile,
    ::testing::Values(
        SameFileCase{"OneFile", fileOn(VOLUME_C, 7), fileOn(VOLUME_C, 7), true, true},
        SameFileCase{"OneFileWhoseTimesWereReadApart", fileOn(VOLUME_C, 7), writtenLater(fileOn(VOLUME_C, 7)), true, true},
        SameFileCase{"OneFileWithoutItsState", withoutState(fileOn(VOLUME_C, 7)), fileOn(VOLUME_C, 7), true, true},
        SameFileCase{"AnotherFile", fileOn(VOLUME_C, 7), fileOn(VOLUME_C, 8), false, false},
        SameFileCase{"AnotherInTheHighHalfOfTheIdentifier", fileOn(VOLUME_C, 7, 1), fileOn(VOLUME_C, 7, 2), false, false},
        SameFileCase{"EqualIdentifiersOnTwoVolumes", fileOn(VOLUME_C, 7), fileOn(VOLUME_D, 7), false, false},
        // Wine: a mount that no drive names, its folder told instead.
        SameFileCase{"OneMountFolder", fileMountedAt(MOUNT_A, 7), fileMountedAt(MOUNT_A, 7), true, true},
        SameFileCase{"OneMountFolderAndAnotherFile", fileMountedAt(MOUNT_A, 7), fileMountedAt(MOUNT_A, 8), false, false},
        SameFileCase{"TwoMountsWrittenInOneStep", fileMountedAt(MOUNT_A, 7), fileMountedAt(MOUNT_B, 7), false, false},
        SameFileCase{"OneMountFolderWhoseTimesWereReadApart",
                     fileMountedAt(MOUNT_A, 7), changedLater(fileMountedAt(MOUNT_A, 7)), true, true},
        // Wine: an inherited handle, which has neither a serial nor a name.
        SameFileCase{"VolumeNotToldForOne", fileOn(UNKNOWN, 7), fileOn(VOLUME_C, 7), false, true},
        SameFileCase{"VolumeNotToldForBoth", fileOn(UNKNOWN, 7), fileOn(UNKNOWN, 7), false, true},
        SameFileCase{"VolumeNotToldBesideAMountFolder", fileOn(UNKNOWN, 7), fileMountedAt(MOUNT_A, 7), false, true},
        SameFileCase{"VolumeNotToldAndAnotherSize", fileOn(UNKNOWN, 7), grown(fileOn(UNKNOWN, 7)), false, false},
        SameFileCase{"VolumeNotToldAndCreatedLater", fileOn(UNKNOWN, 7), createdLater(fileOn(UNKNOWN, 7)), false, false},
        SameFileCase{"VolumeNotToldAndWrittenLater", fileOn(UNKNOWN, 7), writtenLater(fileOn(UNKNOWN, 7)), false, false},
        SameFileCase{"VolumeNotToldAndChangedLater", fileOn(UNKNOWN, 7), changedLater(fileOn(UNKNOWN, 7)), false, false},
        SameFileCase{"VolumeNotToldAndAnotherFile", fileOn(UNKNOWN, 7), fileOn(VOLUME_C, 8), false, false},
        SameFileCase{"VolumeNotToldAndNoState", withoutState(fileOn(UNKNOWN, 7)), fileOn(UNKNOWN, 7), false, true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
