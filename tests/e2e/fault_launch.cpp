#include "fault_launch.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#ifndef HEXFLAT_FAULT_LAUNCHER
#error "HEXFLAT_FAULT_LAUNCHER must name the launcher executable"
#endif

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds WAIT_LIMIT{10};

} // namespace

fs::path faultLauncher() { return fs::path(HEXFLAT_FAULT_LAUNCHER); }

ProcessResult runHexflatUnder(const TempFolder& folder, const std::vector<std::string>& options,
                              const std::vector<std::string>& arguments, const StandardInput& input) {
    std::vector<std::string> all = options;
    all.push_back("--");
    const std::vector<std::string> command = hexflatCommand(arguments);
    all.insert(all.end(), command.begin(), command.end());
    return runProcess(faultLauncher(), all, input, folder.path());
}

std::string whyNotAsNobody(const TempFolder& folder) {
    if (testsWindowsProgram())
        return "Windows has no other user the tests can switch to: the Wine prefix is one user's";
    if (::geteuid() != 0) return "the tests do not run as root, so they cannot switch to another user";
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    // hexflat without arguments shows its usage screen: status 1 when it ran.
    const ProcessResult probe = runHexflatUnder(folder, {"--user=" + std::to_string(NOBODY)}, {});
    if (probe.exited && probe.exitStatus == 1) return "";
    return "hexflat cannot be run as user " + std::to_string(NOBODY) + " here (" + describeEnd(probe) +
           "): " + probe.err;
}

pid_t waitForPidFile(const TempFolder& folder, const std::string& name) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (Clock::now() < deadline) {
        std::ifstream in(folder / name);
        long pid = 0;
        if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// A file without a name still shows the folder in /proc.
bool holdsOutputOpen(pid_t pid, const fs::path& folder) {
    std::error_code error;
    const std::string prefix = folder.string() + "/";
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        struct stat open {};
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.string().rfind(prefix, 0) == 0 && ::stat(entry.path().c_str(), &open) == 0 &&
            S_ISREG(open.st_mode)) {
            return true;
        }
    }
    return false;
}

bool waitForFileSize(const TempFolder& folder, const std::string& name, std::uintmax_t size) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (Clock::now() < deadline) {
        std::error_code error;
        if (fs::file_size(folder / name, error) == size && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace e2e
