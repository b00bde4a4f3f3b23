#include "srecord/record_decoder.hpp"

#include <cstring>

#include "srecord/hex_pair.hpp"

namespace {

int addressBytesOf(char type) {
    switch (type) {
    case '1': return 2;
    case '2': return 3;
    case '3': return 4;
    default: return 0;
    }
}

bool insideWindow(std::uint32_t address, const RomWindow& window) {
    return address >= window.start && address <= window.end;
}

bool dataLengthAllowed(int dataLength) { return dataLength >= 1 && dataLength <= MAX_DATA_BYTES; }

std::uint16_t expectedChecksum(unsigned sum, bool twosComplementChecksum) {
    std::uint16_t expected = static_cast<std::uint16_t>(~sum);
    if (twosComplementChecksum) expected = static_cast<std::uint16_t>(expected + 1u);
    return expected;
}

// The common case in one go: a record whose count, address, data and
// checksum pairs are all there and all digits. Returns false, with record
// as it was, for any other line, which decodeCarefully then takes pair by
// pair.
bool decodeWellFormed(const char* line, std::size_t length, const RomWindow& window,
                      bool twosComplementChecksum, DecodedRecord& record) {
    if (length < 4 || line[0] != 'S') return false;
    const int addressBytes = addressBytesOf(line[1]);
    if (addressBytes == 0) return false;

    // The count gives the number of pairs that follow: address, data and
    // checksum. A count too small to cover the address and one data byte is
    // left to the careful way.
    const int count = hexPairAt(line + 2);
    if (count < addressBytes + 2 || length < 4 + 2 * static_cast<std::size_t>(count)) return false;
    unsigned sum = static_cast<unsigned>(count);
    std::uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        const int b = hexPairAt(line + 4 + 2 * i);
        if (b < 0) return false;
        address = (address << 8) | static_cast<std::uint32_t>(b);
        sum += static_cast<unsigned>(b);
    }

    if (!insideWindow(address, window)) {
        record.address = address;
        record.kind = RecordKind::OutsideWindow;
        return true;
    }
    const int dataLength = count - addressBytes - 1;
    if (!dataLengthAllowed(dataLength)) {
        record.address = address;
        record.dataLength = dataLength;
        record.kind = RecordKind::SizeError;
        return true;
    }

    const char* data = line + 4 + 2 * addressBytes;
    const auto dataPairs = static_cast<std::size_t>(dataLength);
    const int stated = hexPairAt(data + 2 * dataPairs);
    if (stated < 0) return false;
    if (!decodeHexPairs(data, dataPairs, record.data, sum)) {
        std::memset(record.data, 0, sizeof record.data);
        return false;
    }

    record.address = address;
    record.dataLength = dataLength;
    record.dataRead = dataLength;
    record.expected = expectedChecksum(sum, twosComplementChecksum);
    record.stated = static_cast<std::uint16_t>(stated);
    record.kind = (record.expected & 0xFFu) == static_cast<unsigned>(stated) ? RecordKind::Data
                                                                            : RecordKind::ChecksumError;
    return true;
}

// Any line, pair by pair, with readHexPair's cursor rules.
void decodeCarefully(const char* line, std::size_t length, const RomWindow& window,
                     bool twosComplementChecksum, DecodedRecord& record) {
    if (length < 2 || line[0] != 'S') return;
    const int addressBytes = addressBytesOf(line[1]);
    if (addressBytes == 0) return;

    LineCursor cursor{line, length, 2};
    const int count = readHexPair(cursor);
    if (count < 1) return;
    unsigned sum = static_cast<unsigned>(count);

    std::uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        const int b = readHexPair(cursor);
        if (b < 0) return;
        address = (address << 8) | static_cast<std::uint32_t>(b);
        sum += static_cast<unsigned>(b);
    }
    record.address = address;

    if (!insideWindow(address, window)) {
        record.kind = RecordKind::OutsideWindow;
        return;
    }

    record.dataLength = count - addressBytes - 1;
    if (!dataLengthAllowed(record.dataLength)) {
        record.kind = RecordKind::SizeError;
        return;
    }

    while (record.dataRead < record.dataLength) {
        const int b = readHexPair(cursor);
        if (b < 0) break;
        record.data[record.dataRead++] = static_cast<std::uint8_t>(b);
        sum += static_cast<unsigned>(b);
    }

    const int stated = readHexPair(cursor);
    record.expected = expectedChecksum(sum, twosComplementChecksum);
    record.stated = static_cast<std::uint16_t>(stated);

    if (stated < 0 || (record.expected & 0xFFu) != static_cast<unsigned>(stated)) {
        record.kind = RecordKind::ChecksumError;
    } else if (record.dataRead < record.dataLength) {
        record.kind = RecordKind::ShortData;
    } else {
        record.kind = RecordKind::Data;
    }
}

} // namespace

DecodedRecord decodeRecordLine(const char* line, std::size_t length, const RomWindow& window,
                               bool twosComplementChecksum) {
    DecodedRecord record;
    if (!decodeWellFormed(line, length, window, twosComplementChecksum, record)) {
        decodeCarefully(line, length, window, twosComplementChecksum, record);
    }
    return record;
}
