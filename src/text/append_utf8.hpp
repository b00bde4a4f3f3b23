#pragma once

#include <string>

// Appends the UTF-8 encoding of a code point (up to U+10FFFF) to `out`. A
// surrogate code point gets the three-byte form that it would have if it
// were a character.
void appendUtf8(std::string& out, char32_t character);
