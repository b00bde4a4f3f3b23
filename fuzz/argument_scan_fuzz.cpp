// scanArguments on an argument list taken from the input (arguments separated
// by zero bytes, as the kernel hands them over). Whatever the list, the two
// names are the first two arguments that are no options, taken as they are,
// and the outcome agrees with the windows the options leave.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "front/argument_scan.hpp"
#include "fuzz_check.hpp"

namespace {

constexpr int MAX_ARGUMENTS = 24;

enum class Kind { Name, Flag, Window };

// An option is a run of 1 to 15 slashes followed by C, O (either case) or
// "ROM=" (any case); everything else is a name.
Kind kindOf(const std::string& argument) {
    std::size_t slashes = 0;
    while (slashes < argument.size() && argument[slashes] == '/') ++slashes;
    if (slashes == 0 || slashes > 15 || slashes == argument.size()) return Kind::Name;
    const std::string rest = argument.substr(slashes);
    if (rest.size() >= 4 && (rest[0] == 'R' || rest[0] == 'r') && (rest[1] == 'O' || rest[1] == 'o') &&
        (rest[2] == 'M' || rest[2] == 'm') && rest[3] == '=') {
        return Kind::Window;
    }
    const char c = rest[0];
    return c == 'C' || c == 'c' || c == 'O' || c == 'o' ? Kind::Flag : Kind::Name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every argument in a buffer of exactly its length and terminator.
    std::vector<std::string> arguments{"hexflat"};
    std::size_t from = 0;
    while (from <= size && static_cast<int>(arguments.size()) < MAX_ARGUMENTS) {
        const void* zero = from < size ? std::memchr(data + from, 0, size - from) : nullptr;
        const std::size_t to = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size;
        arguments.emplace_back(reinterpret_cast<const char*>(data) + from, to - from);
        from = to + 1;
    }
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<const char*> argv;
    for (const std::string& a : arguments) {
        storage.emplace_back(new char[a.size() + 1]);
        std::memcpy(storage.back().get(), a.c_str(), a.size() + 1);
        argv.push_back(storage.back().get());
    }
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    const ArgumentScan scan = scanArguments(argc, argv.data());

    if (argc < 3) {
        FUZZ_CHECK(scan.outcome == ScanOutcome::Usage && scan.windowLines.empty());
        return 0;
    }

    // Walk the arguments as the scan must have: it stops at the first invalid window.
    std::vector<std::string> names;
    bool twos = false;
    bool skip = false;
    std::size_t windows = 0;
    bool stopped = false;
    for (int i = 1; i < argc && !stopped; ++i) {
        const std::string& a = arguments[static_cast<std::size_t>(i)];
        switch (kindOf(a)) {
        case Kind::Name:
            names.push_back(a);
            break;
        case Kind::Flag: {
            const char c = a[a.find_first_not_of('/')];
            (c == 'C' || c == 'c' ? twos : skip) = true;
            break;
        }
        case Kind::Window:
            FUZZ_CHECK(windows < scan.windowLines.size());
            stopped = checkWindow(scan.windowLines[windows]) != WindowCheck::Valid;
            ++windows;
            break;
        }
    }
    FUZZ_CHECK(scan.windowLines.size() == windows);
    for (const RomWindow& w : scan.windowLines) {
        FUZZ_CHECK(w.size == static_cast<std::uint32_t>(w.end - w.start + 1u));
    }

    switch (scan.outcome) {
    case ScanOutcome::Complete:
        FUZZ_CHECK(!stopped && names.size() >= 2);
        FUZZ_CHECK(scan.settings.inputPath == names[0] && scan.settings.outputPath == names[1]);
        FUZZ_CHECK(scan.settings.twosComplementChecksum == twos);
        FUZZ_CHECK(scan.settings.skipOverwriteConfirm == skip);
        if (windows > 0) {
            const RomWindow& last = scan.windowLines.back();
            FUZZ_CHECK(scan.settings.window.start == last.start && scan.settings.window.end == last.end &&
                       scan.settings.window.size == last.size);
        } else {
            FUZZ_CHECK(scan.settings.window.start == 0 && scan.settings.window.end == 0x1FFFF &&
                       scan.settings.window.size == DEFAULT_WINDOW_SIZE);
        }
        break;
    case ScanOutcome::Usage:
        FUZZ_CHECK(!stopped && names.size() < 2);
        break;
    case ScanOutcome::AddressError:
        FUZZ_CHECK(stopped && checkWindow(scan.windowLines.back()) == WindowCheck::AddressError);
        break;
    case ScanOutcome::SizeError:
        FUZZ_CHECK(stopped && checkWindow(scan.windowLines.back()) == WindowCheck::SizeError);
        break;
    }
    return 0;
}
