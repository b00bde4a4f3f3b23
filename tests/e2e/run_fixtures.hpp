#pragma once

// What the end-to-end tests share: the record most runs convert, the image it
// gives in the default window, the contents of an output that must not be
// lost, and the names a folder holds.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "process_harness.hpp"

namespace e2e {

// A record at 0x100 with the data DE AD BE EF and the one's complement
// checksum, then a line feed.
inline const std::string GOOD_RECORD = "S1070100DEADBEEFBF\n";

// The same record with the checksum that holds only under the two's
// complement rule of /C.
inline const std::string TWOS_COMPLEMENT_RECORD = "S1070100DEADBEEFC0\n";

// The image of GOOD_RECORD in the default window 0..1FFFF.
inline const Bytes GOOD_IMAGE = ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}});

// An input that opens like a file and fails when it is read, so that the
// read error comes after the output was opened: every read of
// /proc/self/mem at offset 0 fails (EIO: nothing is mapped there).
inline constexpr const char* FAILING_INPUT = "/proc/self/mem";

// An existing output: bytes no image can be, so a test sees whether it stayed.
inline const Bytes OLD_IMAGE = "old image, not to be lost";

// An output that is there before a run, as out.bin: a file of its own, a
// symbolic link to target.bin, or a second name of other.bin (a hard link).
// Each holds OLD_IMAGE, last modified long ago. The names stand in the
// folder, or in its subfolder `within` ("disk/").
enum class ExistingOutput { Plain, SymbolicLink, HardLink };

const char* nameOf(ExistingOutput kind);
void makeExistingOutput(const TempFolder& folder, ExistingOutput kind, const std::string& within = "");

// out.bin and every file behind it are there as makeExistingOutput made them
// (in `within`), byte for byte and with their modification time.
::testing::AssertionResult keptAsItWas(const TempFolder& folder, ExistingOutput kind, const std::string& within = "");

// The names of the entries in a folder, its subfolders not looked into.
std::set<std::string> folderEntries(const std::filesystem::path& folder);
inline std::set<std::string> folderEntries(const TempFolder& folder) { return folderEntries(folder.path()); }

} // namespace e2e
