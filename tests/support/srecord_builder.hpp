#pragma once

// Builds Motorola S-record lines for tests, benchmarks and fuzz seeds: "S",
// the type digit, then the count, the address and the data as upper-case
// hexadecimal pairs, then the checksum under either rule. The line end is
// whatever the caller asks for, none by default. A checksum can be spoilt on
// purpose for tests of the checksum error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace srec {

enum class ChecksumRule { OnesComplement, TwosComplement };

// How a line is finished: the checksum rule, a value added to the right
// checksum (anything but 0 makes it wrong) and the line end appended.
struct LineShape {
    ChecksumRule rule = ChecksumRule::OnesComplement;
    std::uint8_t checksumOffset = 0;
    std::string_view lineEnd = {};
};

inline constexpr LineShape TWOS_COMPLEMENT{ChecksumRule::TwosComplement};
inline constexpr LineShape WRONG_CHECKSUM{ChecksumRule::OnesComplement, 1};

// Address bytes a record type carries: S0, S1, S5, S9: 2; S2, S6, S8: 3;
// S3, S7: 4; 0 for S4 and any other type.
constexpr int addressBytesOf(int type) {
    constexpr int BY_TYPE[] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    return type >= 0 && type <= 9 ? BY_TYPE[type] : 0;
}

// Appends one byte as two upper-case hexadecimal digits.
inline void appendHexPair(std::string& out, unsigned byte) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    out.push_back(DIGITS[(byte >> 4) & 0x0Fu]);
    out.push_back(DIGITS[byte & 0x0Fu]);
}

// The bytes as upper-case hexadecimal text, two digits each.
inline std::string hexOf(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t b : bytes) appendHexPair(text, b);
    return text;
}

// Appends the record of the given type (0 to 9) at address with the data
// given, finished as shape says.
inline void appendRecord(std::string& out, int type, std::uint32_t address, std::span<const std::uint8_t> data,
                         const LineShape& shape = {}) {
    const int addressBytes = addressBytesOf(type);
    const unsigned count = static_cast<unsigned>(addressBytes + data.size() + 1);
    unsigned sum = count;
    out.push_back('S');
    out.push_back(static_cast<char>('0' + type));
    appendHexPair(out, count & 0xFFu);
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8) {
        const unsigned byte = (address >> shift) & 0xFFu;
        appendHexPair(out, byte);
        sum += byte;
    }
    for (const std::uint8_t b : data) {
        appendHexPair(out, b);
        sum += b;
    }
    const unsigned checksum = shape.rule == ChecksumRule::TwosComplement ? 0u - sum : ~sum;
    appendHexPair(out, (checksum + shape.checksumOffset) & 0xFFu);
    out.append(shape.lineEnd);
}

// The record as a string; the data as bytes or as the characters of a string.
inline std::string recordLine(int type, std::uint32_t address, std::span<const std::uint8_t> data,
                              const LineShape& shape = {}) {
    std::string line;
    line.reserve(12 + 2 * data.size() + shape.lineEnd.size());
    appendRecord(line, type, address, data, shape);
    return line;
}

inline std::string recordLine(int type, std::uint32_t address, std::string_view data, const LineShape& shape = {}) {
    return recordLine(type, address, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), shape);
}

inline std::string recordLine(int type, std::uint32_t address, const std::vector<std::uint8_t>& data,
                              const LineShape& shape = {}) {
    return recordLine(type, address, std::span<const std::uint8_t>(data), shape);
}

// n bytes that differ from one length, position and salt to the next, for
// record data where a byte in the wrong place must show.
inline std::vector<std::uint8_t> sampleBytes(std::size_t n, unsigned salt) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 37 + salt * 11 + 0x5A) ^ (i >> 1));
    }
    return bytes;
}

} // namespace srec
