// Every pair kernel the processor runs against readHexPair, for runs of every
// length a record has and more: the vector kernels work eight or sixteen
// pairs at a time and overlap the last group, so faults would hide at
// particular lengths and positions.

#include "srecord/hex_pair_kernels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "srecord/record_grammar.hpp"
#include "srecord_builder.hpp"

namespace {

using srec::hexOf;
using srec::sampleBytes;

using PairKernel = bool (*)(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum);

bool oneByOne(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) {
    return decodePairsOneByOne(text, pairs, bytes, sum);
}

bool portably(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) {
    return decodePairsPortably(text, pairs, bytes, sum);
}

#if defined(HEXFLAT_X86)
__attribute__((target("avx2"))) bool withAvx2(const char* text, std::size_t pairs, std::uint8_t* bytes, unsigned& sum) {
    return decodePairsAvx2(text, pairs, bytes, sum);
}
#endif

struct NamedKernel {
    const char* name;
    PairKernel decode;
};

std::vector<NamedKernel> kernels() {
    std::vector<NamedKernel> all{{"one by one", oneByOne}, {"portable", portably}};
#if defined(HEXFLAT_X86)
    if (processorRunsAvx2()) all.push_back({"avx2", withAvx2});
#endif
    return all;
}

constexpr std::size_t LONGEST_RUN = MAX_RECORD_PAIRS + 20;

TEST(HexPairKernels, ARunOfEveryLengthAgreesWithReadingPairByPair) {
    for (const NamedKernel& kernel : kernels()) {
        for (std::size_t pairs = 0; pairs <= LONGEST_RUN; ++pairs) {
            const std::string text = hexOf(sampleBytes(pairs, static_cast<unsigned>(pairs)));
            std::vector<std::uint8_t> bytes(pairs + 1, 0);
            unsigned sum = 7; // the kernel adds to what is there
            ASSERT_TRUE(kernel.decode(text.data(), pairs, bytes.data(), sum)) << kernel.name << " " << pairs;
            unsigned expectedSum = 7;
            LineCursor cursor{text.data(), text.size()};
            for (std::size_t i = 0; i < pairs; ++i) {
                const int value = readHexPair(cursor);
                EXPECT_EQ(bytes[i], value) << kernel.name << ", " << pairs << " pairs, byte " << i;
                expectedSum += static_cast<unsigned>(value);
            }
            EXPECT_EQ(sum, expectedSum) << kernel.name << " " << pairs;
            EXPECT_EQ(bytes[pairs], 0) << kernel.name << " wrote past the run of " << pairs;
        }
    }
}

TEST(HexPairKernels, TheLargestTotalIsSummedWhole) {
    // Every pair FF: the running sum reaches its largest value and must not wrap.
    const std::string text(2 * MAX_RECORD_PAIRS, 'F');
    for (const NamedKernel& kernel : kernels()) {
        std::vector<std::uint8_t> bytes(MAX_RECORD_PAIRS);
        unsigned sum = 0;
        ASSERT_TRUE(kernel.decode(text.data(), MAX_RECORD_PAIRS, bytes.data(), sum)) << kernel.name;
        EXPECT_EQ(sum, 0xFFu * MAX_RECORD_PAIRS) << kernel.name;
    }
}

TEST(HexPairKernels, AnyCharacterThatIsNoDigitAnywhereFailsTheRun) {
    // The neighbours of each digit range, lower case, a zero byte, bytes above 0x7F.
    const std::string notDigits = std::string("/:@G`agz \x7F\x80\xB0\xC1\xFF", 15) + std::string(1, '\0');
    for (const NamedKernel& kernel : kernels()) {
        for (std::size_t pairs = 1; pairs <= LONGEST_RUN; ++pairs) {
            const std::string good = hexOf(sampleBytes(pairs, 3));
            for (std::size_t at = 0; at < good.size(); ++at) {
                std::string text = good;
                text[at] = notDigits[(at + pairs) % notDigits.size()];
                std::vector<std::uint8_t> bytes(pairs);
                unsigned sum = 0;
                EXPECT_FALSE(kernel.decode(text.data(), pairs, bytes.data(), sum))
                    << kernel.name << ", " << pairs << " pairs, character " << at << " is "
                    << static_cast<int>(text[at]);
            }
        }
    }
}

} // namespace
