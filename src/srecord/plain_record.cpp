#include "srecord/plain_record.hpp"

#include <bit>
#include <cstring>
#include <type_traits>

#include "srecord/hex_pair.hpp"
#include "srecord/hex_pair_kernels.hpp"
#include "srecord/record_grammar.hpp"

namespace {

// Where the pairs of the line at text lie, from what its first four
// characters say.
struct PlainLayout {
    int addressShift;       // of the four bytes after the count, the bits that are no address
    std::size_t pairs;      // count, address, data and checksum pairs
    std::size_t dataStart;  // the first data byte among the pairs
    std::size_t dataLength; // 1 to MAX_DATA_BYTES
    std::size_t length;     // the characters of the line, its line end included
};

// Takes the line at text, of which available characters may be read, and
// fills layout from its first four characters. False as soon as the line
// cannot be a plain record: no S1/S2/S3, a count that is no pair of digits or
// announces a data length that is not allowed, or a line end not right after
// the last pair (or not read yet). The pairs after the count are not looked
// at here.
inline bool plainLayoutOf(const char* text, std::size_t available, PlainLayout& layout) {
    if (available < 4 || text[0] != 'S') return false;
    const int addressBytes = addressBytesOf(text[1]);
    if (addressBytes == 0) return false;
    const int count = hexPairAt(text + 2);
    const int dataLength = dataLengthOf(count, addressBytes);
    if (!dataLengthAllowed(dataLength)) return false;                // a count of -1 too
    const std::size_t end = 4 + 2 * static_cast<std::size_t>(count); // where the line end must be
    if (end >= available || (text[end] != '\n' && text[end] != '\r')) return false;
    layout.addressShift = 8 * (4 - addressBytes);
    layout.pairs = static_cast<std::size_t>(count) + 1;
    layout.dataStart = 1 + static_cast<std::size_t>(addressBytes);
    layout.dataLength = static_cast<std::size_t>(dataLength);
    layout.length = end + 1;
    return true;
}

// The address that follows the count in the decoded pairs, most significant
// byte first.
inline std::uint32_t addressOf(const std::uint8_t* pairs, int addressShift) {
    std::uint32_t fourBytes;
    std::memcpy(&fourBytes, pairs + 1, 4);
    if constexpr (std::endian::native == std::endian::little) fourBytes = __builtin_bswap32(fourBytes);
    return fourBytes >> addressShift; // S1 and S2: the first data bytes drop out
}

// Copies n bytes, 1 to MAX_DATA_BYTES, in one fixed-size move where n is a
// power of two and else in two that overlap: nearly as quick as one
// fixed-size copy, and nothing past to + n is written.
[[gnu::always_inline]] inline void copyDataBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    const auto twoMoves = [&](auto width) {
        std::memcpy(to, from, width);
        if (n != width) std::memcpy(to + n - width, from + n - width, width);
    };
    if (n >= 32) {
        twoMoves(std::integral_constant<std::size_t, 32>{});
    } else if (n >= 16) {
        twoMoves(std::integral_constant<std::size_t, 16>{});
    } else if (n >= 8) {
        twoMoves(std::integral_constant<std::size_t, 8>{});
    } else if (n >= 4) {
        twoMoves(std::integral_constant<std::size_t, 4>{});
    } else {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// The loop of both decoders, with decodePairs one of the kernels of
// srecord/hex_pair_kernels.hpp.
template <typename DecodePairs>
[[gnu::always_inline]] inline std::size_t decodeRecords(const char* text, std::size_t available,
                                                        const RomWindow& window, bool twosComplementChecksum,
                                                        std::uint8_t* image, DecodePairs decodePairs) {
    // The total of all pairs, the checksum included, tells whether it matches.
    const unsigned goodTotal = goodTotalLowByte(twosComplementChecksum);
    // The kernels write no further than the pairs of the line; the data is
    // copied out in moves of up to 32 bytes, which stay inside too. Each
    // record is copied into the image COPY_DELAY records after it was
    // decoded, its place fetched meanwhile: records in random order then
    // wait on many places at once instead of one after the other. The copies
    // keep the order of the records.
    constexpr std::size_t COPY_DELAY = 8;
    // More slots than COPY_DELAY, so that a record being decoded never
    // overwrites one still waiting; a power of two.
    constexpr std::size_t SLOTS = 2 * COPY_DELAY;
    struct DecodedData {
        alignas(32) std::uint8_t pairs[96];
        std::uint8_t* to;
        std::size_t at;
        std::size_t length;
    };
    DecodedData decoded[SLOTS];
    const auto copyOut = [&decoded](std::size_t record) {
        const DecodedData& d = decoded[record % SLOTS];
        copyDataBytes(d.to, d.pairs + d.at, d.length);
    };
    std::size_t decodedCount = 0;
    // The first four characters of the last plain record and what they say:
    // the lines of a file mostly start alike, and then need no other look.
    // At first only four zero bytes match, and a length no line has sends
    // them on to the pieces, where they belong.
    std::uint32_t lastHead = 0;
    PlainLayout layout{0, 0, 0, 0, SIZE_MAX};
    std::size_t taken = 0;
    while (taken < available) {
        const char* line = text + taken;
        const std::size_t left = available - taken;
        // A line end at the start of a piece is a piece of its own, and one
        // character is no record.
        if (*line == '\n' || *line == '\r') {
            ++taken;
            continue;
        }
        if (left < 4) break;
        std::uint32_t head;
        std::memcpy(&head, line, 4);
        if (head != lastHead) {
            if (!plainLayoutOf(line, left, layout)) break;
            lastHead = head;
        } else if (layout.length > left || (line[layout.length - 1] != '\n' && line[layout.length - 1] != '\r')) {
            break;
        }
        DecodedData& d = decoded[decodedCount % SLOTS];
        unsigned sum = 0;
        if (!decodePairs(line + 2, layout.pairs, d.pairs, sum) || (sum & 0xFFu) != goodTotal) break;
        // Below the window start the offset wraps past any window size, so
        // one test covers both ends: insideWindow, and the data not reaching
        // past the end.
        const std::uint32_t offset = addressOf(d.pairs, layout.addressShift) - window.start;
        if (std::uint64_t{offset} + layout.dataLength > window.size) break;
        __builtin_prefetch(image + offset, 1);
        d.to = image + offset;
        d.at = layout.dataStart;
        d.length = layout.dataLength;
        if (decodedCount >= COPY_DELAY) copyOut(decodedCount - COPY_DELAY);
        ++decodedCount;
        taken += layout.length;
    }
    for (std::size_t record = decodedCount > COPY_DELAY ? decodedCount - COPY_DELAY : 0; record < decodedCount;
         ++record) {
        copyOut(record);
    }
    return taken;
}

#if defined(HEXFLAT_X86)
// Not marked always_inline: the loop's own code is not AVX2 code until it is
// inlined into decodePlainRecordsAvx2, whose flatten then inlines this too.
struct Avx2Pairs {
    __attribute__((target("avx2"))) bool operator()(const char* text, std::size_t pairs, std::uint8_t* bytes,
                                                    unsigned& sum) const {
        return decodePairsAvx2(text, pairs, bytes, sum);
    }
};

__attribute__((target("avx2"), flatten)) std::size_t decodePlainRecordsAvx2(const char* text, std::size_t available,
                                                                            const RomWindow& window,
                                                                            bool twosComplementChecksum,
                                                                            std::uint8_t* image) {
    return decodeRecords(text, available, window, twosComplementChecksum, image, Avx2Pairs{});
}
#endif

struct PortablePairs {
    bool operator()(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) const {
        return decodePairsPortably(text, pairs, bytes, sum);
    }
};

} // namespace

std::size_t decodePlainRecordsPortably(const char* text, std::size_t available, const RomWindow& window,
                                       bool twosComplementChecksum, std::uint8_t* image) {
    return decodeRecords(text, available, window, twosComplementChecksum, image, PortablePairs{});
}

PlainRecordsDecoder avx2PlainRecordsDecoder() {
#if defined(HEXFLAT_X86)
    if (processorRunsAvx2()) return decodePlainRecordsAvx2;
#endif
    return nullptr;
}

PlainRecordsDecoder plainRecordsDecoder() {
    static const PlainRecordsDecoder chosen = [] {
        const PlainRecordsDecoder avx2 = avx2PlainRecordsDecoder();
        return avx2 != nullptr ? avx2 : decodePlainRecordsPortably;
    }();
    return chosen;
}
