/*
 * Sets up an output that is there before a run and checks afterwards that it was left alone.
 * makeExistingOutput writes OLD_IMAGE, directly or behind a link, and dates it OLD_TIME;
 * keptAsItWas, given the same kind and subfolder, checks the link, then the time, then the bytes.
 */
#include "run_fixtures.hpp"

#include <chrono>

#include "run_expectations.hpp"

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The modification time an existing output is given: long ago, in whole
// seconds that every file system keeps.
const fs::file_time_type OLD_TIME =
    std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(24 * 1000));

} // namespace

const char* nameOf(ExistingOutput kind) {
    switch (kind) {
    case ExistingOutput::Plain:
        return "Plain";
    case ExistingOutput::SymbolicLink:
        return "SymbolicLink";
    case ExistingOutput::HardLink:
        return "HardLink";
    }
    return "";
}

void makeExistingOutput(const TempFolder& folder, ExistingOutput kind, const std::string& within) {
    const fs::path output = folder / (within + "out.bin");
    switch (kind) {
    case ExistingOutput::Plain:
        folder.write(within + "out.bin", OLD_IMAGE);
        break;
    case ExistingOutput::SymbolicLink:
        folder.write(within + "target.bin", OLD_IMAGE);
        // The link text resolves from the link's own folder, so it leaves out `within`:
        // disk/out.bin leads to disk/target.bin.
        fs::create_symlink("target.bin", output);
        break;
    case ExistingOutput::HardLink:
        folder.write(within + "other.bin", OLD_IMAGE);
        fs::create_hard_link(folder / (within + "other.bin"), output);
        break;
    }
    // Comes after the writes, which would renew the time. The call follows a symbolic link, so
    // target.bin gets the old time; a hard link shares it with other.bin.
    fs::last_write_time(output, OLD_TIME);
}

::testing::AssertionResult keptAsItWas(const TempFolder& folder, ExistingOutput kind, const std::string& within) {
    const std::string output = within + "out.bin";
    if (!folder.has(output)) return ::testing::AssertionFailure() << output << " is gone";
    std::string file = output;
    if (kind == ExistingOutput::SymbolicLink) {
        if (!fs::is_symlink(folder / output) || fs::read_symlink(folder / output) != "target.bin") {
            return ::testing::AssertionFailure() << output << " is not the link to target.bin";
        }
        file = within + "target.bin";
    } else if (kind == ExistingOutput::HardLink) {
        // The two names are out.bin and other.bin. Had a new file taken the name out.bin,
        // other.bin would be left with a count of 1.
        if (fs::hard_link_count(folder / (within + "other.bin")) != 2) {
            return ::testing::AssertionFailure() << output << " is not a second name of other.bin";
        }
        file = within + "other.bin";
    }
    // A newer time would make a build tool take the old image for one made
    // from the newer input.
    if (fs::last_write_time(folder / file) != OLD_TIME) {
        return ::testing::AssertionFailure() << file << " has a new modification time";
    }
    return sameBytes(folder.read(file), OLD_IMAGE) << " in " << file;
}

// Directory iteration has no fixed order; the sorted set lets two listings be compared directly.
std::set<std::string> folderEntries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

} // namespace e2e
