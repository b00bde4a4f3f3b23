#include "srecord/plain_record.hpp"

#include <cstring>

#include "srecord/hex_pair.hpp"
#include "srecord/hex_pair_kernels.hpp"
#include "srecord/record_grammar.hpp"

namespace {

// Where the pairs of the line at text lie, from what its first four
// characters say.
struct PlainLayout {
    int addressBytes;
    std::size_t pairs;  // count, address, data and checksum pairs
    std::size_t length; // the characters of the line, its line end included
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
    if (!dataLengthAllowed(dataLengthOf(count, addressBytes))) return false; // a count of -1 too
    const std::size_t end = 4 + 2 * static_cast<std::size_t>(count); // where the line end must be
    if (end >= available || (text[end] != '\n' && text[end] != '\r')) return false;
    layout.addressBytes = addressBytes;
    layout.pairs = static_cast<std::size_t>(count) + 1;
    layout.length = end + 1;
    return true;
}

// The address that follows the count in the decoded pairs, most significant
// byte first.
inline std::uint32_t addressOf(const std::uint8_t* pairs, int addressBytes) {
    const std::uint32_t fourBytes = (std::uint32_t{pairs[1]} << 24) | (std::uint32_t{pairs[2]} << 16) |
                                    (std::uint32_t{pairs[3]} << 8) | std::uint32_t{pairs[4]};
    return fourBytes >> (8 * (4 - addressBytes)); // S1 and S2: the first data bytes drop out
}

// The loop of both decoders, with decodePairs one of the kernels of
// srecord/hex_pair_kernels.hpp.
template <typename DecodePairs>
[[gnu::always_inline]] inline std::size_t decodeBatch(const char* text, std::size_t available,
                                                      const RomWindow& window, bool twosComplementChecksum,
                                                      PlainBatch& batch, DecodePairs decodePairs) {
    // The total of all pairs, the checksum included, tells whether it matches.
    const unsigned goodTotal = goodTotalLowByte(twosComplementChecksum);
    // The kernels write no further than the pairs of the line; the data is
    // copied out MAX_DATA_BYTES at once from behind the address, which also
    // stays inside.
    alignas(32) std::uint8_t pairs[96];
    // The first four characters of the last plain record and what they say:
    // the lines of a file mostly start alike, and then need no other look.
    // At first only four zero bytes match, and a length no line has sends
    // them on to the pieces, where they belong.
    std::uint32_t lastHead = 0;
    PlainLayout layout{0, 0, SIZE_MAX};
    std::uint64_t runEnd = UINT64_MAX; // the address after the last run; none yet
    std::size_t runCount = 0;
    std::size_t used = 0; // of batch.data
    std::size_t taken = 0;
    while (taken < available && used < PlainBatch::DATA_SIZE) {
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
        } else if (layout.length > left ||
                   (line[layout.length - 1] != '\n' && line[layout.length - 1] != '\r')) {
            break;
        }
        unsigned sum = 0;
        if (!decodePairs(line + 2, layout.pairs, pairs, sum) || (sum & 0xFFu) != goodTotal) break;
        const std::uint32_t address = addressOf(pairs, layout.addressBytes);
        if (address < window.start || address > window.end) break; // insideWindow, in the form this loop runs fastest

        if (address != runEnd) {
            if (runCount == PlainBatch::MAX_RUNS) break;
            batch.runs[runCount++] = PlainRun{address, 0, static_cast<std::uint32_t>(used)};
        }
        // MAX_DATA_BYTES, whatever the length: a fixed-size copy is a few
        // moves, and the bytes past the data are overwritten or never placed.
        std::memcpy(batch.data + used, pairs + 1 + layout.addressBytes, MAX_DATA_BYTES);
        const std::size_t dataLength = layout.pairs - static_cast<std::size_t>(layout.addressBytes) - 2;
        used += dataLength;
        runEnd = std::uint64_t{address} + dataLength;
        taken += layout.length;
    }
    // Each run ends where the next one starts.
    for (std::size_t i = 0; i < runCount; ++i) {
        const std::size_t end = i + 1 < runCount ? batch.runs[i + 1].at : used;
        batch.runs[i].length = static_cast<std::uint32_t>(end - batch.runs[i].at);
    }
    batch.runCount = runCount;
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

__attribute__((target("avx2"), flatten)) std::size_t decodePlainRecordsAvx2(const char* text,
                                                                            std::size_t available,
                                                                            const RomWindow& window,
                                                                            bool twosComplementChecksum,
                                                                            PlainBatch& batch) {
    return decodeBatch(text, available, window, twosComplementChecksum, batch, Avx2Pairs{});
}
#endif

struct PortablePairs {
    bool operator()(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) const {
        return decodePairsPortably(text, pairs, bytes, sum);
    }
};

} // namespace

std::size_t decodePlainRecordsPortably(const char* text, std::size_t available, const RomWindow& window,
                                       bool twosComplementChecksum, PlainBatch& batch) {
    return decodeBatch(text, available, window, twosComplementChecksum, batch, PortablePairs{});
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
