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

FileIdentity withoutState(FileIdentity identity) {
    identity.stateKnown = false;
    return identity;
}

FileIdentity writtenLater(FileIdentity identity) {
    identity.written += 1;
    return identity;
}

struct SameFileCase {
    const char* name;
    FileIdentity a;
    FileIdentity b;
    bool same;
};

void PrintTo(const SameFileCase& row, std::ostream* os) { *os << row.name; }

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(SameFile, NeedsTheSameVolumeAndTheWholeIdentifier) {
    EXPECT_EQ(sameFile(GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(sameFile(GetParam().b, GetParam().a), GetParam().same) << "the order of the two changed the answer";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Identities, SameFile,
    ::testing::Values(
        SameFileCase{"OneFile", fileOn(VOLUME_C, 7), fileOn(VOLUME_C, 7), true},
        SameFileCase{"OneFileWhoseTimesWereReadApart", fileOn(VOLUME_C, 7), writtenLater(fileOn(VOLUME_C, 7)), true},
        SameFileCase{"OneFileWithoutItsState", withoutState(fileOn(VOLUME_C, 7)), fileOn(VOLUME_C, 7), true},
        SameFileCase{"AnotherFile", fileOn(VOLUME_C, 7), fileOn(VOLUME_C, 8), false},
        SameFileCase{"AnotherInTheHighHalfOfTheIdentifier", fileOn(VOLUME_C, 7, 1), fileOn(VOLUME_C, 7, 2), false},
        SameFileCase{"EqualIdentifiersOnTwoVolumes", fileOn(VOLUME_C, 7), fileOn(VOLUME_D, 7), false},
        // Wine: an inherited handle, or a mount that no drive names.
        SameFileCase{"VolumeNotToldForOne", fileOn(UNKNOWN, 7), fileOn(VOLUME_C, 7), true},
        SameFileCase{"VolumeNotToldForBoth", fileOn(UNKNOWN, 7), fileOn(UNKNOWN, 7), true},
        SameFileCase{"VolumeNotToldAndAnotherState", fileOn(UNKNOWN, 7), writtenLater(fileOn(UNKNOWN, 7)), false},
        SameFileCase{"VolumeNotToldAndAnotherFile", fileOn(UNKNOWN, 7), fileOn(VOLUME_C, 8), false},
        SameFileCase{"VolumeNotToldAndNoState", withoutState(fileOn(UNKNOWN, 7)), fileOn(UNKNOWN, 7), false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
