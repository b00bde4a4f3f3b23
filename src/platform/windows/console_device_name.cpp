/*
 * Drops at most one device prefix, then compares all that remains with each console name, so
 * \\.\con matches and CON.txt does not.
 */
#include "platform/windows/console_device_name.hpp"

#include <cstddef>

namespace {

constexpr std::u16string_view DEVICE_PREFIXES[] = {u"\\\\.\\", u"\\\\?\\"};
constexpr std::u16string_view CONSOLE_NAMES[] = {u"CON", u"CONIN$", u"CONOUT$"};

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// ASCII letters in either case; nothing else is folded, as Windows reads device names.
bool sameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    // Equal lengths keep b[i] in range and stop CON from matching CONIN$.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

} // namespace

bool isConsoleDeviceName(std::u16string_view name) {
    for (std::u16string_view prefix : DEVICE_PREFIXES) {
        // substr stops at the name's end, so a shorter name compares unequal.
        if (name.substr(0, prefix.size()) == prefix) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    for (std::u16string_view console : CONSOLE_NAMES) {
        if (sameIgnoringCase(name, console)) return true;
    }
    return false;
}
