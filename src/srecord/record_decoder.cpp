#include "srecord/record_decoder.hpp"

#include "srecord/hex_pair.hpp"
#include "srecord/record_grammar.hpp"

namespace {

// Whether a record of dataLength bytes that begins at address, below the
// window start, has bytes inside the window. Its addresses do not wrap past
// 0xFFFFFFFF.
bool reachesIntoWindow(std::uint32_t address, int dataLength, const RomWindow& window) {
    return address < window.start && std::int64_t{address} + dataLength > std::int64_t{window.start};
}

} // namespace

DecodedRecord decodeRecordLine(const char* line, std::size_t length, const RomWindow& window,
                               bool twosComplementChecksum) {
    DecodedRecord record;
    if (length < 2 || line[0] != 'S') return record;
    const int addressBytes = addressBytesOf(line[1]);
    if (addressBytes == 0) return record;

    // The count and the address: a pair that is no pair, or a line that ends
    // before them, leaves the line ignored wherever it is.
    LineCursor cursor{line, length, 2};
    const int count = readHexPair(cursor);
    if (count < 1) return record;
    unsigned sum = static_cast<unsigned>(count);
    std::uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        const int b = readHexPair(cursor);
        if (b < 0) return record;
        address = (address << 8) | static_cast<std::uint32_t>(b);
        sum += static_cast<unsigned>(b);
    }
    record.address = address;

    // A count out of bounds is a size error for a record whose bytes would
    // lie in the window, from wherever it begins: the window cannot be given
    // bytes that are not read, nor be left without them in silence. Wholly
    // outside, such a record is skipped whatever its digits, so that files
    // with long records in other regions convert. A record with a count in
    // bounds is verified as if it were inside.
    const bool inside = insideWindow(address, window);
    record.dataLength = dataLengthOf(count, addressBytes);
    if (!dataLengthAllowed(record.dataLength)) {
        const bool reachesIn = inside || reachesIntoWindow(address, record.dataLength, window);
        record.kind = reachesIn ? RecordKind::SizeError : RecordKind::OutsideWindow;
        return record;
    }

    // The data ends at the count or at the first pair that is no pair; the
    // checksum is read from wherever the cursor then stands.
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
        record.kind = inside ? RecordKind::Data : RecordKind::OutsideWindow;
    }
    return record;
}
