#include "srecord/record_decoder.hpp"

#include <cstring>

#include "srecord/hex_pair.hpp"
#include "srecord/hex_pair_kernels.hpp"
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
    // before them, leaves the line ignored wherever it is, so they are read in
    // one go.
    const std::size_t headPairs = 1 + static_cast<std::size_t>(addressBytes);
    std::uint8_t head[1 + 4];
    unsigned sum = 0;
    if (length - 2 < 2 * headPairs || !decodePairsOneByOne(line + 2, headPairs, head, sum)) return record;
    const int count = head[0];
    if (count < 1) return record;
    std::uint32_t address = 0;
    for (std::size_t i = 1; i < headPairs; ++i) address = (address << 8) | head[i];
    LineCursor cursor{line, length, 2 + 2 * headPairs};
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
    // checksum is read from wherever the cursor then stands. Data that is all
    // there and all digits is read in one go, which moves the cursor just as
    // taking its pairs one by one would.
    const auto dataPairs = static_cast<std::size_t>(record.dataLength);
    unsigned dataSum = 0;
    if (length - cursor.position >= 2 * dataPairs &&
        decodePairsPortably(line + cursor.position, dataPairs, record.data, dataSum)) {
        cursor.position += 2 * dataPairs;
        record.dataRead = record.dataLength;
        sum += dataSum;
    } else {
        std::memset(record.data, 0, sizeof record.data);
        while (record.dataRead < record.dataLength) {
            const int b = readHexPair(cursor);
            if (b < 0) break;
            record.data[record.dataRead++] = static_cast<std::uint8_t>(b);
            sum += static_cast<unsigned>(b);
        }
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
