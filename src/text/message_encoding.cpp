#include "text/message_encoding.hpp"

#include <array>
#include <optional>
#include <string>

namespace {

// The Shift_JIS character sets by their folded names: Shift_JIS, SJIS, and
// the Windows code page 932 under its two names.
constexpr std::array<std::string_view, 4> SHIFT_JIS_NAMES{"shiftjis", "sjis", "cp932", "windows31j"};

// The locale name that sets the character type, as POSIX orders them.
std::string_view chosenLocale(const LocaleVariables& locale) {
    if (!locale.lcAll.empty()) return locale.lcAll;
    if (!locale.lcCtype.empty()) return locale.lcCtype;
    return locale.lang;
}

// The character set of language[_territory][.charset][@modifier] with only
// its letters and digits, in lower case, as the C library compares them:
// UTF-8, utf8 and Utf-8 all fold to "utf8". Empty when the name has none.
std::string foldedCharacterSet(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {};
    std::string_view characterSet = name.substr(dot + 1);
    characterSet = characterSet.substr(0, characterSet.find('@'));
    std::string folded;
    for (const char c : characterSet) {
        if (c >= 'A' && c <= 'Z') {
            folded += static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            folded += c;
        }
    }
    return folded;
}

std::optional<MessageEncoding> namedEncoding(std::string_view localeName) {
    const std::string characterSet = foldedCharacterSet(localeName);
    if (characterSet == "utf8") return MessageEncoding::Utf8;
    for (const std::string_view name : SHIFT_JIS_NAMES) {
        if (characterSet == name) return MessageEncoding::ShiftJis;
    }
    return std::nullopt;
}

} // namespace

MessageEncoding messageEncoding(const LocaleVariables& locale, bool toTerminal) {
    return namedEncoding(chosenLocale(locale)).value_or(toTerminal ? MessageEncoding::Utf8 : MessageEncoding::ShiftJis);
}
