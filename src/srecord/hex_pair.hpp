#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Position in one record line. It never passes the end of the line.
struct LineCursor {
    const char* line;
    std::size_t length;
    std::size_t position = 0;
};

// The value of every byte as an upper-case hexadecimal digit; NOT_A_HEX_DIGIT
// for every other byte, lower-case digits and zero bytes included.
inline constexpr std::uint8_t NOT_A_HEX_DIGIT = 0x80;
inline constexpr std::array<std::uint8_t, 256> HEX_DIGIT_VALUES = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(NOT_A_HEX_DIGIT);
    for (int c = '0'; c <= '9'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
    return values;
}();

// The value of the two characters at text as a pair of digits, or -1 when
// one of them is no digit. The caller makes sure both are there.
inline int hexPairAt(const char* text) {
    const unsigned high = HEX_DIGIT_VALUES[static_cast<unsigned char>(text[0])];
    const unsigned low = HEX_DIGIT_VALUES[static_cast<unsigned char>(text[1])];
    if (((high | low) & NOT_A_HEX_DIGIT) != 0) return -1;
    return static_cast<int>((high << 4) | low);
}

// Takes the digit at the cursor and returns its value, or NOT_A_HEX_DIGIT. The
// end of the line is no digit and is not taken.
inline unsigned takeHexDigit(LineCursor& cursor) {
    if (cursor.position >= cursor.length) return NOT_A_HEX_DIGIT;
    return HEX_DIGIT_VALUES[static_cast<unsigned char>(cursor.line[cursor.position++])];
}

// Takes two upper-case hexadecimal digits at the cursor and returns their
// value 0..255, or -1 as soon as a character is not such a digit. Every
// character taken moves the cursor on by one, the failing one included; the
// end of the line fails without moving it.
inline int readHexPair(LineCursor& cursor) {
    const unsigned high = takeHexDigit(cursor);
    if (high == NOT_A_HEX_DIGIT) return -1;
    const unsigned low = takeHexDigit(cursor);
    if (low == NOT_A_HEX_DIGIT) return -1;
    return static_cast<int>(high * 16 + low);
}
