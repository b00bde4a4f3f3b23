#include "platform/console_output.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "text/formatted_text.hpp"
#include "text/utf8_text.hpp"

namespace {

// A terminal shows characters: it is taken to read UTF-8, as the terminals
// and the console of Linux do. Anything else receives the Shift_JIS bytes.
// Standard output stays the same for the whole run, so this is asked once.
bool showsCharacters() {
    static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    return terminal;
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
