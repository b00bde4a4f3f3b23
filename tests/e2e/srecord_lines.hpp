#pragma once

// Builds well-formed Motorola S-record data lines for test inputs: the count,
// the address and the data as upper-case hexadecimal pairs, followed by the
// checksum of the standard (one's complement of the byte sum) or its two's
// complement variant. No line end is appended.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace e2e {

enum class ChecksumRule { OnesComplement, TwosComplement };

inline std::string dataRecord(int type, std::uint32_t address, std::string_view data,
                              ChecksumRule rule = ChecksumRule::OnesComplement) {
    const int addressBytes = type + 1;  // S1: 2, S2: 3, S3: 4
    std::string line = "S" + std::to_string(type);
    unsigned sum = 0;
    auto pair = [&](unsigned byte) {
        char text[3];
        std::snprintf(text, sizeof text, "%02X", byte & 0xFFu);
        line += text;
    };
    const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
    pair(count);
    sum += count;
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
        unsigned byte = (address >> shift) & 0xFFu;
        pair(byte);
        sum += byte;
    }
    for (char c : data) {
        unsigned byte = static_cast<unsigned char>(c);
        pair(byte);
        sum += byte;
    }
    unsigned checksum = ~sum;
    if (rule == ChecksumRule::TwosComplement) {
        checksum += 1;
    }
    pair(checksum);
    return line;
}

}  // namespace e2e
