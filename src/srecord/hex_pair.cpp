#include "srecord/hex_pair.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

unsigned digitValue(char c) { return HEX_DIGIT_VALUES[static_cast<unsigned char>(c)]; }

// The end of the line is no digit and is not taken.
unsigned takeDigit(LineCursor& cursor) {
    if (cursor.position >= cursor.length) return NOT_A_HEX_DIGIT;
    return digitValue(cursor.line[cursor.position++]);
}

// Pair by pair, for short runs and machines without SSE2.
bool decodePairsOneByOne(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) {
    unsigned seen = 0; // the digit values ORed: NOT_A_HEX_DIGIT shows through
    unsigned total = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const unsigned high = digitValue(text[2 * i]);
        const unsigned low = digitValue(text[2 * i + 1]);
        seen |= high | low;
        const unsigned value = ((high << 4) | low) & 0xFFu;
        bytes[i] = static_cast<std::uint8_t>(value);
        total += value;
    }
    sum += total;
    return (seen & NOT_A_HEX_DIGIT) == 0;
}

#if defined(__SSE2__)
// Eight pairs, sixteen characters, at once: stores the eight bytes, returns
// them in the low half of the result and sets valid to whether all sixteen
// characters are digits.
__m128i decodeEightPairs(const char* text, std::uint8_t* bytes, bool& valid) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    // Shifted so that '0'..'9', and in the other 'A'..'F', become the smallest
    // signed byte values: one signed comparison then tests each range.
    const __m128i fromZero = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
    const __m128i fromA = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - 'A')));
    const __m128i isDigit = _mm_cmplt_epi8(fromZero, _mm_set1_epi8(static_cast<char>(0x80 + 10)));
    const __m128i isLetter = _mm_cmplt_epi8(fromA, _mm_set1_epi8(static_cast<char>(0x80 + 6)));
    valid = _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) == 0xFFFF;

    // '0'..'9' become 0..9 and 'A'..'F' 10..15.
    const __m128i nibbles = _mm_sub_epi8(_mm_sub_epi8(c, _mm_set1_epi8('0')),
                                         _mm_and_si128(isLetter, _mm_set1_epi8('A' - '9' - 1)));
    // Each 16-bit lane holds one pair, its first digit in the low byte.
    const __m128i values = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4),
                                        _mm_srli_epi16(nibbles, 8));
    const __m128i packed = _mm_packus_epi16(values, _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
    return packed;
}

// Eight pairs at a time; the last eight overlap the ones before them when
// pairs is no multiple of eight, and only their new bytes are summed.
bool decodePairsEightAtATime(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) {
    __m128i sums = _mm_setzero_si128();
    bool valid = true;
    std::size_t i = 0;
    for (; i + 8 < pairs; i += 8) {
        const __m128i packed = decodeEightPairs(text + 2 * i, bytes + i, valid);
        if (!valid) return false;
        sums = _mm_add_epi64(sums, _mm_sad_epu8(packed, _mm_setzero_si128()));
    }
    const std::size_t last = pairs - 8;
    const __m128i packed = decodeEightPairs(text + 2 * last, bytes + last, valid);
    if (!valid) return false;
    const auto counted = static_cast<int>(8 * (i - last)); // bits of bytes summed already
    const __m128i fresh = _mm_srl_epi64(packed, _mm_cvtsi32_si128(counted));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(fresh, _mm_setzero_si128()));
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums));
    return true;
}
#endif

} // namespace

int readHexPair(LineCursor& cursor) {
    const unsigned high = takeDigit(cursor);
    if (high == NOT_A_HEX_DIGIT) return -1;
    const unsigned low = takeDigit(cursor);
    if (low == NOT_A_HEX_DIGIT) return -1;
    return static_cast<int>(high * 16 + low);
}

bool decodeHexPairs(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) {
#if defined(__SSE2__)
    if (pairs >= 8) return decodePairsEightAtATime(text, pairs, bytes, sum);
#endif
    return decodePairsOneByOne(text, pairs, bytes, sum);
}
