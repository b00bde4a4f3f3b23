#include "platform/posix/tty_drivers.hpp"

#include <charconv>
#include <cstddef>

namespace {

// The next word of line from position at on, or empty at its end.
std::string_view nextWord(std::string_view line, std::size_t& at) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ') ++at;
    return line.substr(start, at - start);
}

// A whole word read as a number; false when it is none.
bool readNumber(std::string_view word, unsigned& number) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    return error == std::errc{} && end == word.data() + word.size();
}

bool lineHoldsDevice(std::string_view line, unsigned major, unsigned minor) {
    std::size_t at = 0;
    nextWord(line, at); // the driver's name
    nextWord(line, at); // its name under /dev
    unsigned driverMajor = 0;
    if (!readNumber(nextWord(line, at), driverMajor) || driverMajor != major) return false;
    const std::string_view minors = nextWord(line, at);
    const std::size_t dash = minors.find('-');
    unsigned first = 0;
    unsigned last = 0;
    if (!readNumber(minors.substr(0, dash), first)) return false;
    if (dash == std::string_view::npos) {
        last = first;
    } else if (!readNumber(minors.substr(dash + 1), last)) {
        return false;
    }
    return minor >= first && minor <= last;
}

} // namespace

bool ttyDriversHoldDevice(std::string_view drivers, unsigned major, unsigned minor) {
    while (!drivers.empty()) {
        const std::size_t end = drivers.find('\n');
        if (lineHoldsDevice(drivers.substr(0, end), major, minor)) return true;
        if (end == std::string_view::npos) break;
        drivers.remove_prefix(end + 1);
    }
    return false;
}
