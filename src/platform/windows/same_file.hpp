#pragma once

#include <array>
#include <cstdint>
#include <string>

// Which file a handle stands for: the volume's serial number and the file's
// 128-bit identifier on it, the same through every name and hard link of the
// file, and what the file itself tells at that moment (its size and times)
// where that could be read. A volume of 0 is one the system did not tell:
// Wine gives none for a handle the process inherited, nor for a file on a
// mount that none of its drives names. For such a file the folder its volume
// is mounted at stands in for the serial, where the handle's name leads to
// one; an inherited handle under Wine has no name.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::array<std::uint8_t, 16> file{};
    std::wstring mountFolder;
    bool stateKnown = false;
    std::int64_t size = 0;
    std::int64_t created = 0;
    std::int64_t written = 0;
    std::int64_t changed = 0;
};

// True only when both are told to be one file: the same whole file
// identifier on the same volume, known by its serial or else by the folder
// it is mounted at. Where neither tells the volume, the answer is no: two
// files on two volumes may share their identifier, size and every time
// (two fresh mounts, a file each, written in one step), so nothing else
// proves one file. For a step that may remove or replace what it found.
bool sameFile(const FileIdentity& a, const FileIdentity& b);

// True unless the two are told apart: another identifier, another volume,
// or, where the volume is not told, another size or time where both are
// known. For a refusal, where taking two files for one costs a refused run
// and the other way round an input written over.
bool mayBeSameFile(const FileIdentity& a, const FileIdentity& b);
