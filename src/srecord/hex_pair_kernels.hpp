#pragma once

#include <cstddef>
#include <cstdint>

#include "srecord/hex_pair.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define HEXFLAT_X86 1
#include <immintrin.h>
#endif

// The kernels that decode the pairs of plain records (srecord/plain_record.hpp),
// and serve nothing else. Each takes text, of which the caller makes sure
// 2 * pairs characters may be read, writes the pairs' bytes into
// bytes[0, pairs), adds their values to sum (the running sum of
// srecord/record_grammar.hpp) and returns whether every character is an
// upper-case hexadecimal digit; when it is not, bytes and sum mean nothing.

// Pair by pair through HEX_DIGIT_VALUES: the one scalar loop, for every
// processor and for runs too short for a vector.
[[gnu::always_inline]] inline bool decodePairsOneByOne(const char* text, std::size_t pairs, std::uint8_t* bytes,
                                                       unsigned& sum) {
    unsigned seen = 0; // the digit values ORed: NOT_A_HEX_DIGIT shows through
    unsigned total = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        const unsigned high = HEX_DIGIT_VALUES[static_cast<unsigned char>(text[2 * i])];
        const unsigned low = HEX_DIGIT_VALUES[static_cast<unsigned char>(text[2 * i + 1])];
        seen |= high | low;
        const unsigned value = (high << 4) | low; // above 0xFF only when the run fails
        bytes[i] = static_cast<std::uint8_t>(value);
        total += value;
    }
    sum += total;
    return (seen & NOT_A_HEX_DIGIT) == 0;
}

#if defined(HEXFLAT_X86)
// The two vector kernels, SSE2 (eight pairs, sixteen characters, in one
// 128-bit register) and AVX2 (sixteen pairs, 32 characters, in one 256-bit
// register), work alike:
// - Each character is tested by shifting it so that '0'..'9', and in a second
//   copy 'A'..'F', become the smallest signed byte values; one signed
//   comparison per copy then tests the whole range.
// - '0'..'9' become 0..9 by taking '0' away, 'A'..'F' 10..15 by taking away a
//   further 'A' - '9' - 1 where the character is a letter.
// - Each 16-bit lane then holds one pair, its first digit in the low byte; the
//   lanes become 16 times the first digit plus the second and are packed down
//   to bytes.
// - A run that is no multiple of the width ends with one more load that
//   overlaps the one before it: it stores the same values again over the
//   bytes they share, and only its new bytes go into the sum.
// - The sum adds eight bytes at a time into 64-bit lanes (_mm_sad_epu8
//   against zero), so a run's total never wraps either.

#if defined(__SSE2__)
// Decodes eight pairs at text, stores the eight bytes at bytes and returns them
// in the low half of the result; sets valid to whether all sixteen characters
// are digits.
[[gnu::always_inline]] inline __m128i decodeEightPairs(const char* text, std::uint8_t* bytes, bool& valid) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i fromZero = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - '0')));
    const __m128i fromA = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(0x80 - 'A')));
    const __m128i isDigit = _mm_cmplt_epi8(fromZero, _mm_set1_epi8(static_cast<char>(0x80 + 10)));
    const __m128i isLetter = _mm_cmplt_epi8(fromA, _mm_set1_epi8(static_cast<char>(0x80 + 6)));
    valid = _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) == 0xFFFF;

    const __m128i nibbles =
        _mm_sub_epi8(_mm_sub_epi8(c, _mm_set1_epi8('0')), _mm_and_si128(isLetter, _mm_set1_epi8('A' - '9' - 1)));
    const __m128i values =
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(nibbles, 8));
    const __m128i packed = _mm_packus_epi16(values, _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
    return packed;
}

// The SSE2 kernel, for runs of at least eight pairs.
[[gnu::always_inline]] inline bool decodePairsSse2(const char* text, std::size_t pairs, std::uint8_t* bytes,
                                                   unsigned& sum) {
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
    const auto counted = static_cast<int>(8 * (i - last)); // bits of the bytes summed already
    const __m128i fresh = _mm_srl_epi64(packed, _mm_cvtsi32_si128(counted));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(fresh, _mm_setzero_si128()));
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums));
    return true;
}
#endif

// Decodes sixteen pairs at text and returns the sixteen bytes; ANDs into valid
// a mask that has a zero byte wherever a character is no digit.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m128i decodeSixteenPairs(const char* text,
                                                                                         __m256i& valid) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i fromZero = _mm256_add_epi8(c, _mm256_set1_epi8(static_cast<char>(0x80 - '0')));
    const __m256i fromA = _mm256_add_epi8(c, _mm256_set1_epi8(static_cast<char>(0x80 - 'A')));
    const __m256i isDigit = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 10)), fromZero);
    const __m256i isLetter = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0x80 + 6)), fromA);
    valid = _mm256_and_si256(valid, _mm256_or_si256(isDigit, isLetter));

    const __m256i nibbles = _mm256_sub_epi8(_mm256_sub_epi8(c, _mm256_set1_epi8('0')),
                                            _mm256_and_si256(isLetter, _mm256_set1_epi8('A' - '9' - 1)));
    const __m256i values = _mm256_maddubs_epi16(nibbles, _mm256_set1_epi16(0x0110));
    // Bytes 0..7 of each 128-bit half hold that half's pairs; put the two
    // runs of eight together.
    const __m256i packed = _mm256_packus_epi16(values, values);
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

// The AVX2 kernel, for runs of any length: fewer than sixteen pairs one by
// one. It is inlined into its caller, which must itself be compiled for AVX2
// and run only where the processor has it (processorRunsAvx2): a call in a
// loop would cost reloading the vector constants every time.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline bool decodePairsAvx2(const char* text, std::size_t pairs,
                                                                                   std::uint8_t* bytes, unsigned& sum) {
    if (pairs < 16) return decodePairsOneByOne(text, pairs, bytes, sum);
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
        alignas(16) static constexpr std::uint8_t ZEROS_THEN_ONES[32] = {
            0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        const __m128i fresh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ZEROS_THEN_ONES + (pairs - i)));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(decoded, fresh), _mm_setzero_si128()));
    }
    sum += static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
           static_cast<unsigned>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    return _mm256_movemask_epi8(valid) == -1;
}

// Whether the processor that runs the program has AVX2.
inline bool processorRunsAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

// The kernel for every processor: SSE2 where the build targets it and the run
// is long enough, else one by one.
[[gnu::always_inline]] inline bool decodePairsPortably(const char* text, std::size_t pairs, std::uint8_t* bytes,
                                                       unsigned& sum) {
#if defined(HEXFLAT_X86) && defined(__SSE2__)
    if (pairs >= 8) return decodePairsSse2(text, pairs, bytes, sum);
#endif
    return decodePairsOneByOne(text, pairs, bytes, sum);
}
