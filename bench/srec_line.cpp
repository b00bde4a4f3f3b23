/*
 * Builds one record line by appending hex pairs to the caller's string while a running sum gathers
 * the bytes the closing checksum must cover.
 */
#include "srec_line.hpp"

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void appendHexPair(std::string& out, unsigned value, unsigned& sum)
{
    // Masking first lets callers pass a shifted address or ~sum whole; only the low byte is summed
    // and printed.
    value &= 0xFFu;
    sum += value;
    out.push_back(HEX_DIGITS[value >> 4]);
    out.push_back(HEX_DIGITS[value & 0x0Fu]);
}

} // namespace

int addressBytesOf(int type)
{
    switch (type) {
    case 0: case 1: case 5: case 9: return 2;
    case 2: case 8: return 3;
    case 3: case 7: return 4;
    default: return 0;
    }
}

void appendRecord(std::string& out, int type, std::uint32_t address, const std::uint8_t* data,
                  std::size_t length)
{
    const int addressBytes = addressBytesOf(type);
    unsigned sum = 0;
    out.push_back('S');
    out.push_back(static_cast<char>('0' + type));
    // The count covers address, data and checksum: S3 with 32 bytes gives 4 + 32 + 1 = 37, printed
    // as 25.
    appendHexPair(out, static_cast<unsigned>(addressBytes + length + 1), sum);
    for (int shift = 8 * (addressBytes - 1); shift >= 0; shift -= 8)
        appendHexPair(out, address >> shift, sum);
    for (std::size_t i = 0; i < length; ++i)
        appendHexPair(out, data[i], sum);
    unsigned ignored = 0;
    appendHexPair(out, ~sum, ignored);
    out.push_back('\n');
}
