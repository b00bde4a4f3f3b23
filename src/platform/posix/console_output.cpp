#include "platform/console_output.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "text/formatted_text.hpp"
#include "text/message_encoding.hpp"
#include "text/utf8_text.hpp"

namespace {

std::string_view environmentText(const char* name) {
    const char* text = std::getenv(name);
    return text == nullptr ? std::string_view() : std::string_view(text);
}

// The texts follow the character set that the locale's name gives, read from
// the environment so that a locale not installed here counts too. Where the
// name gives none, a terminal is taken to read UTF-8, as the terminals and
// the console of Linux do, and anything else receives the Shift_JIS bytes.
// Neither the environment nor standard output changes during the run, so
// this is decided once.
bool showsCharacters() {
    static const bool utf8 =
        messageEncoding({environmentText("LC_ALL"), environmentText("LC_CTYPE"), environmentText("LANG")},
                        ::isatty(STDOUT_FILENO) != 0) == MessageEncoding::Utf8;
    return utf8;
}

} // namespace

void printConsole(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    if (showsCharacters()) {
        // The values are numbers, in ASCII: the text is formatted first and
        // then turned into characters as a whole, in one write.
        const std::string characters = utf8Text(formattedText(format, values));
        std::fwrite(characters.data(), 1, characters.size(), stdout);
    } else {
        std::vprintf(format, values);
    }
    va_end(values);
}
