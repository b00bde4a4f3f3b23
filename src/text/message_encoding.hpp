#pragma once

#include <string_view>

// How the console texts reach a stream: as their Shift_JIS bytes, or turned
// into UTF-8.
enum class MessageEncoding { ShiftJis, Utf8 };

// The locale variables as the environment holds them; a variable that is not
// set is an empty text, as an empty one counts as not set.
struct LocaleVariables {
    std::string_view lcAll;
    std::string_view lcCtype;
    std::string_view lang;
};

// The encoding of the texts on standard output. The locale's name comes from
// LC_ALL, else LC_CTYPE, else LANG; its character set (between the dot and an
// @ or the end) decides when it is UTF-8 or Shift_JIS, in any case and with or
// without dashes and underscores. Any other name, or none, leaves it to the
// stream: UTF-8 at a terminal, the Shift_JIS bytes anywhere else.
MessageEncoding messageEncoding(const LocaleVariables& locale, bool toTerminal);
