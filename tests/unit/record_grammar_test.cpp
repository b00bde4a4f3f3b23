#include "srecord/record_grammar.hpp"

#include <gtest/gtest.h>

namespace {

// The careful way compares the checksum pair with the low byte of
// expectedChecksum; the quick way looks at the low byte of the total with the
// pair added in. Both must accept exactly the same pairs, for every running
// sum a record can have and under both rules.
TEST(RecordGrammar, BothChecksumRulesAcceptTheSamePairs) {
    for (const bool twos : {false, true}) {
        for (unsigned sum = 0; sum <= 0xFFu * (MAX_RECORD_PAIRS - 1); ++sum) {
            unsigned accepted = 0;
            for (unsigned stated = 0; stated <= 0xFF; ++stated) {
                const bool careful = (expectedChecksum(sum, twos) & 0xFFu) == stated;
                const bool quick = ((sum + stated) & 0xFFu) == goodTotalLowByte(twos);
                ASSERT_EQ(careful, quick) << "sum " << sum << ", pair " << stated << ", twos " << twos;
                accepted += careful ? 1 : 0;
            }
            ASSERT_EQ(accepted, 1u) << "sum " << sum;
        }
    }
}

TEST(RecordGrammar, ExpectedChecksumKeepsAllSixteenBits) {
    // The checksum error shows them: FCBF for the record S1070100DEADBEEF.., FCC0 under /C.
    const unsigned sum = 0x07 + 0x01 + 0x00 + 0xDE + 0xAD + 0xBE + 0xEF;
    EXPECT_EQ(expectedChecksum(sum, false), 0xFCBF);
    EXPECT_EQ(expectedChecksum(sum, true), 0xFCC0);
    EXPECT_EQ(expectedChecksum(0, true), 0x0000);
}

} // namespace
