/*
 * Starts hexflat through the fault launcher and watches the running process from outside.
 * runHexflatUnder joins the launcher's options and hexflat's command into one command line, and
 * whyNotAsNobody uses it for a probe run that shows whether the other user can run hexflat here.
 * The remaining functions look at the pid file, at /proc and at file sizes, so a test can act at a
 * known point of a run.
 */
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

// The probe's first run under Wine makes the user's prefix, which takes
// about half a minute.
constexpr std::chrono::seconds PREFIX_LIMIT{180};

std::string userOption(int user) { return "--user=" + std::to_string(user); }

// Wine refuses a prefix that the user does not own, so another user has one
// of its own beside the launcher's prefix (its last word), in a folder that
// user owns: Wine makes it on its first use.
fs::path wineFolderOf(int user) {
    // Takes the launcher's last word, so the launcher must not be empty; a prefix /a/prefix gives
    // /a/wine-user-65534.
    return fs::path(hexflatLauncher().back()).parent_path() / ("wine-user-" + std::to_string(user));
}

std::vector<std::string> commandAs(const std::vector<std::string>& options, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = hexflatCommand(arguments);
    if (!testsWindowsProgram()) return command;
    for (const std::string& option : options) {
        if (option.rfind("--user=", 0) != 0) continue;
        const int user = std::stoi(option.substr(7));
        // The launcher's words begin the command, so its last word, the prefix, sits at size() -
        // 1. With several --user options the last one decides.
        command[hexflatLauncher().size() - 1] = (wineFolderOf(user) / "prefix").string();
    }
    return command;
}

} // namespace

fs::path faultLauncher() { return fs::path(HEXFLAT_FAULT_LAUNCHER); }

ProcessResult runHexflatUnder(const TempFolder& folder, const std::vector<std::string>& options,
                              const std::vector<std::string>& arguments, const StandardInput& input) {
    return runHexflatUnder(folder, options, arguments, input, DEFAULT_RUN_LIMIT);
}

ProcessResult runHexflatUnder(const TempFolder& folder, const std::vector<std::string>& options,
                              const std::vector<std::string>& arguments, const StandardInput& input,
                              std::chrono::milliseconds limit) {
    // The launcher applies its options one by one in this order and stops at the first "--"; what
    // follows is the program it executes and that program's arguments.
    std::vector<std::string> all = options;
    all.push_back("--");
    const std::vector<std::string> command = commandAs(options, arguments);
    all.insert(all.end(), command.begin(), command.end());
    return runProcess(faultLauncher(), all, input, folder.path(), limit);
}

std::string whyNotAsNobody(const TempFolder& folder) {
    if (::geteuid() != 0) return "the tests do not run as root, so they cannot switch to another user";
    // Replaces the mode with 0755: the other user can enter the folder and read it, but gets no
    // right to create files there.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    if (testsWindowsProgram()) {
        // Must come before wineFolderOf, which reads the launcher's last word.
        if (hexflatLauncher().empty()) return "the Windows program is started without Wine's launcher";
        std::error_code error;
        // A folder left by an earlier call is no error here, so the call can be repeated.
        fs::create_directory(wineFolderOf(NOBODY), error);
        if (error || ::chown(wineFolderOf(NOBODY).c_str(), NOBODY, NOBODY) != 0) {
            return "no folder for the Wine prefix of user " + std::to_string(NOBODY);
        }
    }
    // hexflat without arguments shows its usage screen: status 1 when it ran.
    const ProcessResult probe =
        runHexflatUnder(folder, {userOption(NOBODY)}, {}, StandardInput::devNull(), PREFIX_LIMIT);
    if (probe.exited && probe.exitStatus == 1) return "";
    return "hexflat cannot be run as user " + std::to_string(NOBODY) + " here (" + describeEnd(probe) +
           "): " + probe.err;
}

pid_t waitForPidFile(const TempFolder& folder, const std::string& name) {
    const auto deadline = Clock::now() + WAIT_LIMIT;
    while (Clock::now() < deadline) {
        std::ifstream in(folder / name);
        long pid = 0;
        // A missing file fails the read just as an empty one does, and both lead to another try.
        if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

// A file without a name still shows the folder in /proc.
bool holdsOutputOpen(pid_t pid, const fs::path& folder) {
    std::error_code error;
    const std::string prefix = folder.string() + "/";
    // When the process is gone, the iterator starts at its end with the error set, and the answer
    // is false.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        struct stat open {};
        const fs::path target = fs::read_symlink(entry.path(), error);
        // The slash ending the prefix keeps /tmp/a from matching /tmp/ab. stat goes through the
        // /proc entry instead of the link's text, because that text names no existing path once
        // the file has no name.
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
        // A missing file sets the error and returns the largest uintmax_t, so both are tested. The
        // size must match exactly: a file that grows past it between two looks is not noticed, so
        // wait for a size at which it rests.
        if (fs::file_size(folder / name, error) == size && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace e2e
