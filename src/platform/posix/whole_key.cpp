#include "platform/posix/whole_key.hpp"

#include <cstddef>

namespace {

constexpr unsigned char ESCAPE = 0x1B;

unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

// How many bytes the UTF-8 character that begins with this byte has; 1 for
// ASCII and for a byte that begins no character.
std::size_t characterLength(unsigned char first) {
    if (first >= 0xC2 && first <= 0xDF) return 2;
    if (first >= 0xE0 && first <= 0xEF) return 3;
    if (first >= 0xF0 && first <= 0xF4) return 4;
    return 1;
}

bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// A character ends with its last byte, or early at a byte that cannot go on with it.
bool isWholeCharacter(std::string_view bytes) {
    return bytes.size() >= characterLength(byteAt(bytes, 0)) ||
           (bytes.size() > 1 && !isContinuationByte(byteAt(bytes, bytes.size() - 1)));
}

// What follows ESC [ or ESC O: parameter and intermediate bytes (0x20 to
// 0x3F), as many as there are, then one final byte.
bool isWholeSequence(std::string_view bytes) {
    if (bytes.empty()) return false;
    const unsigned char last = byteAt(bytes, bytes.size() - 1);
    return last < 0x20 || last > 0x3F;
}

// The key that an escape begins. withAlt: that escape is the second one, of
// Alt with an escape sequence.
bool isWholeEscapeKey(std::string_view afterEscape, bool withAlt = false) {
    if (afterEscape.empty()) return false;
    switch (byteAt(afterEscape, 0)) {
    case '[':
        // The Linux console's F1 to F5: ESC [ [ and a letter.
        if (afterEscape.size() >= 2 && afterEscape[1] == '[') return afterEscape.size() >= 3;
        return isWholeSequence(afterEscape.substr(1));
    case 'O':
        return isWholeSequence(afterEscape.substr(1));
    case ESCAPE:
        // Alt with a key that is itself an escape sequence (rxvt's Alt with
        // an arrow). A third escape is taken as the key's last byte.
        return withAlt || isWholeEscapeKey(afterEscape.substr(1), true);
    default:
        return isWholeCharacter(afterEscape);
    }
}

} // namespace

bool isWholeKey(std::string_view bytes) {
    if (byteAt(bytes, 0) == ESCAPE) return isWholeEscapeKey(bytes.substr(1));
    return isWholeCharacter(bytes);
}
