#pragma once

#include <cstddef>

// Position in one record line. It never passes the end of the line.
struct LineCursor {
    const char* line;
    std::size_t length;
    std::size_t position = 0;
};

// Takes two upper-case hexadecimal digits at the cursor and returns their
// value 0..255, or -1 as soon as a character is not such a digit. Every
// character taken moves the cursor on by one, the failing one included; the
// end of the line fails without moving it.
int readHexPair(LineCursor& cursor);
