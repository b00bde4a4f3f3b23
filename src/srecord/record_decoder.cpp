#include "srecord/record_decoder.hpp"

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

} // namespace

DecodedRecord decodeRecordLine(const char* line, std::size_t length, const RomWindow& window,
                               bool twosComplementChecksum) {
    DecodedRecord record;
    if (length < 2 || line[0] != 'S') return record;
    const int addressBytes = addressBytesOf(line[1]);
    if (addressBytes == 0) return record;

    LineCursor cursor{line, length, 2};
    const int count = readHexPair(cursor);
    if (count < 1) return record;
    std::uint16_t sum = static_cast<std::uint16_t>(count);

    std::uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        const int b = readHexPair(cursor);
        if (b < 0) return record;
        address = (address << 8) | static_cast<std::uint32_t>(b);
        sum = static_cast<std::uint16_t>(sum + b);
    }
    record.address = address;

    if (address < window.start || address > window.end) {
        record.kind = RecordKind::OutsideWindow;
        return record;
    }

    record.dataLength = count - addressBytes - 1;
    if (record.dataLength < 1 || record.dataLength > MAX_DATA_BYTES) {
        record.kind = RecordKind::SizeError;
        return record;
    }

    while (record.dataRead < record.dataLength) {
        const int b = readHexPair(cursor);
        if (b < 0) break;
        record.data[record.dataRead++] = static_cast<std::uint8_t>(b);
        sum = static_cast<std::uint16_t>(sum + b);
    }

    const int stated = readHexPair(cursor);
    std::uint16_t expected = static_cast<std::uint16_t>(~sum);
    if (twosComplementChecksum) expected = static_cast<std::uint16_t>(expected + 1u);
    record.expected = expected;
    record.stated = static_cast<std::uint16_t>(stated);

    if (stated < 0 || (expected & 0xFFu) != static_cast<unsigned>(stated)) {
        record.kind = RecordKind::ChecksumError;
    } else if (record.dataRead < record.dataLength) {
        record.kind = RecordKind::ShortData;
    } else {
        record.kind = RecordKind::Data;
    }
    return record;
}
