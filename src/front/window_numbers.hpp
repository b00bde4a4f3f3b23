#pragma once

#include <cstdint>

#include "front/settings.hpp"

// What the text after "ROM=" supplies, read as "%lX%c%lX" would read it.
// A field whose conversion failed or never came is marked absent.
struct WindowNumbers {
    bool hasStart = false;
    std::uint32_t start = 0;
    bool hasSeparator = false;
    char separator = 0;
    bool hasEnd = false;
    std::uint32_t end = 0;
};

// Result of reading one hexadecimal number.
struct HexNumber {
    bool ok = false; // at least one digit was taken
    std::uint32_t value = 0;
    const char* rest = nullptr; // first character not taken by the number
};

// Reads one number at text: optional white space, one optional sign, an
// optional 0x/0X, hexadecimal digits of either case. A value past 32 bits
// reads as 0x7FFFFFFF (0x80000000 after a minus sign) and the number ends
// right after the digit that carried it over.
HexNumber readWindowNumber(const char* text);

WindowNumbers readWindowNumbers(const char* text);

// The window that an option with these numbers leaves, given the window that
// stood before it (the initial one or that of an earlier /ROM= option).
RomWindow applyWindowNumbers(const RomWindow& previous, const WindowNumbers& numbers);

enum class WindowCheck { Valid, AddressError, SizeError };

WindowCheck checkWindow(const RomWindow& window);
