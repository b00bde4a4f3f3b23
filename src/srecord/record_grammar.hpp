#pragma once

#include <cstdint>

#include "front/settings.hpp"

// The facts of the S1, S2 and S3 data records that both ways through a line
// read by: the quick way for plain records (srecord/plain_record.hpp) and the
// careful way for every other line (srecord/record_decoder.hpp).
//
// A record line is "S", the type, then pairs of upper-case hexadecimal
// digits: the count, the address (most significant byte first), the data and
// the checksum. The count is the number of pairs after it.

inline constexpr int MAX_DATA_BYTES = 64;

// Count, the longest address, the most data and the checksum.
inline constexpr int MAX_RECORD_PAIRS = 1 + 4 + MAX_DATA_BYTES + 1;

// The number of address bytes of a record whose type character is type: 2 for
// '1', 3 for '2', 4 for '3'; 0 for any other character, which is no data
// record.
constexpr int addressBytesOf(char type) {
    switch (type) {
    case '1':
        return 2;
    case '2':
        return 3;
    case '3':
        return 4;
    default:
        return 0;
    }
}

// The number of data bytes that a count announces: count - address bytes - 1,
// which lies anywhere from -4 to 252 before dataLengthAllowed tests it.
constexpr int dataLengthOf(int count, int addressBytes) { return count - addressBytes - 1; }

// Whether a record may carry that many data bytes: 1 to MAX_DATA_BYTES.
constexpr bool dataLengthAllowed(int dataLength) { return dataLength >= 1 && dataLength <= MAX_DATA_BYTES; }

// Whether address lies in the window, both of its ends included.
constexpr bool insideWindow(std::uint32_t address, const RomWindow& window) {
    return address >= window.start && address <= window.end;
}

// The running sum of a record is an unsigned int holding the plain total of
// the byte values it is given: the count, the address bytes and the data
// bytes, and on the quick way the checksum byte too. That is at most
// MAX_RECORD_PAIRS bytes of 0xFF, 17,850, so it never wraps, and it fits the
// 16 bits that the checksum error shows of it.

// The checksum the record should state for the running sum of its count,
// address and data bytes, all 16 bits of it: the complement of the sum, or
// its two's complement (the complement plus one) under /C. A record is good
// when the low byte equals its checksum pair.
constexpr std::uint16_t expectedChecksum(unsigned sum, bool twosComplementChecksum) {
    const auto complement = static_cast<std::uint16_t>(~sum);
    return twosComplementChecksum ? static_cast<std::uint16_t>(complement + 1u) : complement;
}

// The same rule for a total that includes the checksum pair: the checksum
// matches exactly when the low byte of that total is this value, 0xFF (0x00
// under /C), since stated = low byte of ~sum means sum + stated ends in 0xFF.
constexpr unsigned goodTotalLowByte(bool twosComplementChecksum) { return twosComplementChecksum ? 0x00u : 0xFFu; }
