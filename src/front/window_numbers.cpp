/*
 * Turns option text into an address window. readWindowNumbers reads two hexadecimal numbers around
 * one separator character, applyWindowNumbers lays them over the previous window, and checkWindow
 * judges the result; no state is kept between calls.
 */
#include "front/window_numbers.hpp"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

HexNumber readWindowNumber(const char* text) {
    HexNumber number;
    const char* p = text;
    while (isBlank(*p)) ++p;

    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    // A 0x prefix counts only where a digit follows it; otherwise the 0 is the number.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigitValue(p[2]) >= 0) p += 2;

    if (hexDigitValue(*p) < 0) {
        number.rest = p;
        return number;
    }

    std::uint64_t value = 0;
    bool overflow = false;
    while (hexDigitValue(*p) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(hexDigitValue(*p));
        ++p;
        // Tested after each digit, so value stays within 36 bits and cannot wrap: 123456789 stops
        // at the 9, with rest just behind it.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            break; // the characters behind this digit are left unread
        }
    }

    number.ok = true;
    number.rest = p;
    if (overflow) {
        number.value = negative ? 0x80000000u : 0x7FFFFFFFu;
    } else {
        const auto magnitude = static_cast<std::uint32_t>(value);
        // Negation wraps modulo 2^32: -10 reads as 0xFFFFFFF0.
        number.value = negative ? static_cast<std::uint32_t>(0u - magnitude) : magnitude;
    }
    return number;
}

WindowNumbers readWindowNumbers(const char* text) {
    WindowNumbers numbers;
    const HexNumber start = readWindowNumber(text);
    if (!start.ok) return numbers;
    numbers.hasStart = true;
    numbers.start = start.value;

    const char* p = start.rest;
    if (*p == '\0') return numbers;
    numbers.hasSeparator = true;
    // Whatever follows the number is taken, even a blank or a digit that an overflowing start left
    // unread.
    numbers.separator = *p++;

    const HexNumber end = readWindowNumber(p);
    if (!end.ok) return numbers;
    numbers.hasEnd = true;
    numbers.end = end.value;
    return numbers;
}

RomWindow applyWindowNumbers(const RomWindow& previous, const WindowNumbers& numbers) {
    RomWindow window = previous;
    if (numbers.hasStart) window.start = numbers.start;
    if (numbers.hasEnd) window.end = numbers.end;
    // Without a comma even an end that was read is dropped: 20000 alone gives 0x20000 to 0x3FFFF.
    // With a comma but no end, the previous end stays.
    if (numbers.hasSeparator && numbers.separator == ',') {
        window.size = window.end - window.start + 1u;
    } else {
        window.size = DEFAULT_WINDOW_SIZE;
        window.end = window.start + (DEFAULT_WINDOW_SIZE - 1u);
    }
    return window;
}

WindowCheck checkWindow(const RomWindow& window) {
    // The size check alone would miss a default window that wraps: start FFFFF000 gives end
    // 0x1EFFF, yet size 0x20000.
    if (window.start >= window.end) return WindowCheck::AddressError;
    if (window.size < MIN_WINDOW_SIZE || window.size > MAX_WINDOW_SIZE) return WindowCheck::SizeError;
    return WindowCheck::Valid;
}
