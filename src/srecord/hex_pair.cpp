#include "srecord/hex_pair.hpp"

namespace {

// Upper-case hexadecimal digits only; -1 for anything else.
int upperHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int takeDigit(LineCursor& cursor) {
    if (cursor.position >= cursor.length) return -1;
    return upperHexDigit(cursor.line[cursor.position++]);
}

} // namespace

int readHexPair(LineCursor& cursor) {
    const int high = takeDigit(cursor);
    if (high < 0) return -1;
    const int low = takeDigit(cursor);
    if (low < 0) return -1;
    return high * 16 + low;
}
