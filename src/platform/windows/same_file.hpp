#pragma once

#include <array>
#include <cstdint>

// Which file a handle stands for: the volume's serial number and the file's
// 128-bit identifier on it, the same through every name and hard link of the
// file, and what the file itself tells at that moment (its size and times)
// where that could be read. A volume of 0 is one the system did not tell:
// Wine gives none for a handle the process inherited, nor for a file on a
// mount that none of its drives names.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::array<std::uint8_t, 16> file{};
    bool stateKnown = false;
    std::int64_t size = 0;
    std::int64_t created = 0;
    std::int64_t written = 0;
    std::int64_t changed = 0;
};

// True when both stand for one file: the same volume and the same whole file
// identifier. Where a volume is not told, an equal identifier may be another
// volume's file, so its size and times must be known and agree as well: two
// files apart do not share all of them, and one file read twice at once
// always does.
bool sameFile(const FileIdentity& a, const FileIdentity& b);
