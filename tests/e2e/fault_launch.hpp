#pragma once

// Runs hexflat through hexflat_fault_launcher, which sets up what a plain
// child process does not get: a file size limit, a file system that cannot
// reserve space, another user, standard descriptors closed, broken or
// redirected, a late non-blocking standard input, an ignored signal, a pid
// file (see fault_launcher.cpp).

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "process_harness.hpp"

namespace e2e {

std::filesystem::path faultLauncher();

// hexflat with `arguments` in the folder, under the launcher's `options`.
// Run as another user (--user=UID), the Windows program gets a Wine prefix
// of that user's own.
ProcessResult runHexflatUnder(const TempFolder& folder, const std::vector<std::string>& options,
                              const std::vector<std::string>& arguments,
                              const StandardInput& input = StandardInput::devNull());
ProcessResult runHexflatUnder(const TempFolder& folder, const std::vector<std::string>& options,
                              const std::vector<std::string>& arguments, const StandardInput& input,
                              std::chrono::milliseconds limit);

// The unprivileged user the permission tests run as, where the tests run as root.
inline constexpr int NOBODY = 65534;

// Empty when hexflat can be run as NOBODY in the folder, else why not. The
// folder is made readable and searchable for everyone; under Wine, the first
// call makes the user's prefix.
std::string whyNotAsNobody(const TempFolder& folder);

// The process id the launcher wrote into the folder's file `name`, waiting
// for it up to a few seconds; -1 when it did not come.
pid_t waitForPidFile(const TempFolder& folder, const std::string& name);

// True when the process has a regular file of the folder open: the output
// under its own name, under a hidden one, or without a name yet.
bool holdsOutputOpen(pid_t pid, const std::filesystem::path& folder);

// Waits up to a few seconds until the folder's file `name` has `size` bytes.
bool waitForFileSize(const TempFolder& folder, const std::string& name, std::uintmax_t size);

} // namespace e2e
