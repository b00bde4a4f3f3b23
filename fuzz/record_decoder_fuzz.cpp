// decodeRecordLine on one line, against windows at the bottom, in the middle
// and at the very top of the address space, under both checksum rules. The
// outcome is checked against the record layout read at fixed positions.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_check.hpp"
#include "srecord/record_decoder.hpp"

namespace {

constexpr RomWindow WINDOWS[] = {
    {0x00000000, 0x0001FFFF, 0x00020000},                                       // the default window
    {0x00018000, 0x0002FFFF, 0x00018000}, {0x00000100, 0x0000010F, 0x00000010}, // the smallest window
    {0x7FFFFFF0, 0x8000000F, 0x00000020},                                       // across the top bit
    {0xFF000001, 0xFFFFFFFF, 0x00FFFFFF},                                       // at the top of the address space
};

int upperHexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The pair at a fixed position, or -1 when it is not two upper-case digits.
int pairAt(const std::uint8_t* line, std::size_t length, std::size_t at) {
    if (at + 2 > length) return -1;
    const int high = upperHexDigit(line[at]);
    const int low = upperHexDigit(line[at + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

void checkOutcome(const std::uint8_t* data, std::size_t size, const char* line, const RomWindow& window, bool twos) {
    const DecodedRecord r = decodeRecordLine(line, size, window, twos);

    // The header: start mark, type, count and address at their fixed places.
    int addressBytes = 0;
    if (size >= 2 && data[0] == 'S') {
        addressBytes = data[1] == '1' ? 2 : data[1] == '2' ? 3 : data[1] == '3' ? 4 : 0;
    }
    const int count = addressBytes > 0 ? pairAt(data, size, 2) : -1;
    bool header = addressBytes > 0 && count >= 1;
    std::uint32_t address = 0;
    unsigned sum = count > 0 ? static_cast<unsigned>(count) : 0;
    for (int i = 0; header && i < addressBytes; ++i) {
        const int b = pairAt(data, size, 4 + 2 * static_cast<std::size_t>(i));
        if (b < 0) header = false;
        address = (address << 8) | static_cast<std::uint32_t>(b & 0xFF);
        sum += static_cast<unsigned>(b & 0xFF);
    }
    if (!header) {
        FUZZ_CHECK(r.kind == RecordKind::Ignored);
        return;
    }
    FUZZ_CHECK(r.kind != RecordKind::Ignored);
    FUZZ_CHECK(r.address == address);
    // A count out of bounds is a size error where the record would have bytes
    // in the window and is skipped wholly outside it; any other record is
    // read and verified alike wherever it begins.
    const bool inside = address >= window.start && address <= window.end;
    const RecordKind good = inside ? RecordKind::Data : RecordKind::OutsideWindow;
    const int n = count - addressBytes - 1;
    if (n < 1 || n > MAX_DATA_BYTES) {
        const std::uint64_t lastAddress = std::uint64_t{address} + static_cast<std::uint64_t>(n > 0 ? n - 1 : 0);
        const bool reaches = inside || (address < window.start && lastAddress >= window.start);
        FUZZ_CHECK(r.kind == (reaches ? RecordKind::SizeError : RecordKind::OutsideWindow));
        FUZZ_CHECK(r.dataLength == n && r.dataRead == 0);
        return;
    }

    // A count in bounds: the data is read pair by pair.
    FUZZ_CHECK(r.dataLength == n);
    FUZZ_CHECK(r.dataRead >= 0 && r.dataRead <= n);
    const std::size_t dataAt = 4 + 2 * static_cast<std::size_t>(addressBytes);
    const unsigned headerSum = sum;
    for (int i = 0; i < r.dataRead; ++i) {
        const int b = pairAt(data, size, dataAt + 2 * static_cast<std::size_t>(i));
        FUZZ_CHECK(b >= 0 && r.data[i] == b);
        sum += static_cast<unsigned>(b);
    }
    const std::uint16_t expected = static_cast<std::uint16_t>(twos ? 0u - sum : ~sum);
    const unsigned wanted = twos ? 0x00u : 0xFFu; // sum of every byte with the checksum

    // A well-formed record with the right checksum always passes whole.
    bool wellFormed = true;
    unsigned wholeSum = headerSum;
    for (int i = 0; i <= n && wellFormed; ++i) {
        const int b = pairAt(data, size, dataAt + 2 * static_cast<std::size_t>(i));
        wellFormed = b >= 0;
        wholeSum += static_cast<unsigned>(b);
    }
    if (wellFormed && (wholeSum & 0xFFu) == wanted) FUZZ_CHECK(r.kind == good);

    switch (r.kind) {
    case RecordKind::Data:
    case RecordKind::OutsideWindow:
        FUZZ_CHECK(r.kind == good);
        FUZZ_CHECK(r.dataRead == r.dataLength && r.dataRead >= 1 && r.dataRead <= MAX_DATA_BYTES);
        FUZZ_CHECK(wellFormed);
        FUZZ_CHECK(((sum + r.stated) & 0xFFu) == wanted);
        FUZZ_CHECK(r.stated == pairAt(data, size, dataAt + 2 * static_cast<std::size_t>(n)));
        break;
    case RecordKind::ShortData:
        FUZZ_CHECK(r.dataRead < r.dataLength);
        FUZZ_CHECK(pairAt(data, size, dataAt + 2 * static_cast<std::size_t>(r.dataRead)) < 0);
        FUZZ_CHECK(r.stated <= 0xFF && ((sum + r.stated) & 0xFFu) == wanted);
        break;
    case RecordKind::ChecksumError:
        FUZZ_CHECK(r.expected == expected);
        FUZZ_CHECK(r.stated == 0xFFFF || (r.stated <= 0xFF && (expected & 0xFFu) != r.stated));
        break;
    default:
        FUZZ_CHECK(false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the line's length: a read past its end is a finding.
    std::unique_ptr<char[]> line(new char[size > 0 ? size : 1]);
    for (std::size_t i = 0; i < size; ++i) line[i] = static_cast<char>(data[i]);
    for (const RomWindow& window : WINDOWS) {
        checkOutcome(data, size, line.get(), window, false);
        checkOutcome(data, size, line.get(), window, true);
    }
    return 0;
}
