#pragma once

// Data for record tests: bytes that differ from one length and position to
// the next, and their upper-case hexadecimal text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

inline std::vector<std::uint8_t> sampleBytes(std::size_t n, unsigned salt) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + salt * 11 + 0x5A) ^ (i >> 1));
    return bytes;
}
