#include "srecord/plain_record.hpp"

#include <cstring>

#include "srecord/hex_pair.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define HEXFLAT_X86 1
#include <immintrin.h>
#endif

namespace {

// Where the pairs of the line at text lie, from what its first four
// characters say.
struct PlainLayout {
    int addressBytes;
    std::size_t pairs;  // count, address, data and checksum pairs
    std::size_t length; // the characters of the line, its line end included
};

// False as soon as the line cannot be a plain record: no S1/S2/S3, a count
// that is no pair of digits or gives 0 or more than 64 data bytes, or a
// line end not right after the last pair (or not read yet). The pairs after
// the count are not looked at here.
inline bool plainLayoutOf(const char* text, std::size_t available, PlainLayout& layout) {
    if (available < 4 || text[0] != 'S') return false;
    const int addressBytes = text[1] - '0' + 1; // S1: 2, S2: 3, S3: 4
    if (addressBytes < 2 || addressBytes > 4) return false;
    const int count = hexPairAt(text + 2);
    const int dataLength = count - addressBytes - 1; // below 1 too when count is -1
    if (dataLength < 1 || dataLength > 64) return false;
    const std::size_t end = 4 + 2 * static_cast<std::size_t>(count); // where the line end must be
    if (end >= available || (text[end] != '\n' && text[end] != '\r')) return false;
    layout.addressBytes = addressBytes;
    layout.pairs = static_cast<std::size_t>(count) + 1;
    layout.length = end + 1;
    return true;
}

// The address after the count, most significant byte first.
inline std::uint32_t addressOf(const std::uint8_t* pairs, int addressBytes) {
    const std::uint32_t fourBytes = (std::uint32_t{pairs[1]} << 24) | (std::uint32_t{pairs[2]} << 16) |
                                    (std::uint32_t{pairs[3]} << 8) | std::uint32_t{pairs[4]};
    return fourBytes >> (8 * (4 - addressBytes)); // S1 and S2: the first data bytes drop out
}

// The loop of both decoders; decodePairs(text, pairs, bytes, sum) decodes
// pairs digit pairs at text into bytes, sets sum to their total and returns
// false when a character is no digit.
template <typename DecodePairs>
[[gnu::always_inline]] inline std::size_t decodeBatch(const char* text, std::size_t available,
                                                      const RomWindow& window, bool twosComplementChecksum,
                                                      PlainBatch& batch, DecodePairs decodePairs) {
    // The checksum pair is the complement of the low byte of the others'
    // total (its two's complement with /C), so the low byte of the total of
    // all pairs is 0xFF (0x00 with /C) exactly when it matches.
    const unsigned goodSum = twosComplementChecksum ? 0x00u : 0xFFu;
    alignas(32) std::uint8_t pairs[96]; // at most 70 pairs; AVX2 stores 16 bytes at a time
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
        if (!decodePairs(line + 2, layout.pairs, pairs, sum) || (sum & 0xFFu) != goodSum) break;
        const std::uint32_t address = addressOf(pairs, layout.addressBytes);
        if (address < window.start || address > window.end) break;

        if (address != runEnd) {
            if (runCount == PlainBatch::MAX_RUNS) break;
            batch.runs[runCount++] = PlainRun{address, 0, static_cast<std::uint32_t>(used)};
        }
        // 64 bytes, whatever the length: a fixed-size copy is a few moves,
        // and the bytes past the data are overwritten or never placed.
        std::memcpy(batch.data + used, pairs + 1 + layout.addressBytes, 64);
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
// Sixteen pairs, 32 characters, at once. Returns the sixteen bytes and ANDs
// into valid a mask that has a zero byte wherever a character is no digit.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m128i decodeSixteenPairs(const char* text,
                                                                                         __m256i& valid) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    // Shifted so that '0'..'9', and in the other 'A'..'F', become the
    // smallest signed byte values: one signed comparison then tests a range.
    const __m256i fromZero = _mm256_add_epi8(c, _mm256_set1_epi8(static_cast<char>(0x80 - '0')));
    const __m256i fromA = _mm256_add_epi8(c, _mm256_set1_epi8(static_cast<char>(0x80 - 'A')));
    const __m256i isDigit = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 10)), fromZero);
    const __m256i isLetter = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 6)), fromA);
    valid = _mm256_and_si256(valid, _mm256_or_si256(isDigit, isLetter));

    // '0'..'9' become 0..9; 'A'..'F', 7 further on from '0' than the digit
    // after '9' would be, 10..15.
    const __m256i nibbles = _mm256_sub_epi8(_mm256_sub_epi8(c, _mm256_set1_epi8('0')),
                                            _mm256_and_si256(isLetter, _mm256_set1_epi8('A' - '9' - 1)));
    // Each 16-bit lane: 16 times its first digit plus its second.
    const __m256i values = _mm256_maddubs_epi16(nibbles, _mm256_set1_epi16(0x0110));
    // Bytes 0..7 of each 128-bit half now hold that half's pairs; put the two
    // runs of eight together.
    const __m256i packed = _mm256_packus_epi16(values, values);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

// At least sixteen pairs (an S3 record of ten data bytes or more): sixteen at
// a time, the last sixteen overlapping the ones before them when the pairs
// are no multiple of sixteen; fewer one by one, without a call: a call in the
// loop would cost reloading the vector constants on every line.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline bool decodePairsAvx2(const char* text,
                                                                                   std::size_t pairs,
                                                                                   std::uint8_t* bytes,
                                                                                   unsigned& sum) {
    if (pairs < 16) {
        unsigned seen = 0; // the digit values ORed: NOT_A_HEX_DIGIT shows through
        unsigned total = 0;
        for (std::size_t i = 0; i < pairs; ++i) {
            const unsigned high = HEX_DIGIT_VALUES[static_cast<unsigned char>(text[2 * i])];
            const unsigned low = HEX_DIGIT_VALUES[static_cast<unsigned char>(text[2 * i + 1])];
            seen |= high | low;
            bytes[i] = static_cast<std::uint8_t>((high << 4) | low);
            total += bytes[i];
        }
        sum = total;
        return (seen & NOT_A_HEX_DIGIT) == 0;
    }
    __m256i valid = _mm256_set1_epi8(-1);
    __m128i sums = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= pairs; i += 16) {
        const __m128i decoded = decodeSixteenPairs(text + 2 * i, valid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), decoded);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(decoded, _mm_setzero_si128()));
    }
    if (i < pairs) {
        const std::size_t last = pairs - 16;
        const __m128i decoded = decodeSixteenPairs(text + 2 * last, valid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + last), decoded);
        // Only the last pairs - i of the sixteen are new to the sum.
        alignas(16) static constexpr std::uint8_t kZerosThenOnes[32] = {
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kZerosThenOnes + (pairs - i)));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(decoded, fresh), _mm_setzero_si128()));
    }
    sum = static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
          static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    return _mm256_movemask_epi8(valid) == -1;
}

// Not marked always_inline: the loop's own code is not AVX2 code until it is
// inlined into decodePlainRecordsAvx2, whose flatten then inlines this too.
struct Avx2Pairs {
    __attribute__((target("avx2"))) bool operator()(const char* text, std::size_t pairs,
                                                                           std::uint8_t* bytes,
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
        return decodeHexPairs(text, pairs, bytes, sum);
    }
};

} // namespace

std::size_t decodePlainRecordsPortably(const char* text, std::size_t available, const RomWindow& window,
                                       bool twosComplementChecksum, PlainBatch& batch) {
    return decodeBatch(text, available, window, twosComplementChecksum, batch, PortablePairs{});
}

PlainRecordsDecoder avx2PlainRecordsDecoder() {
#if defined(HEXFLAT_X86)
    if (__builtin_cpu_supports("avx2")) return decodePlainRecordsAvx2;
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
