/*
 * Checks where placeRecord puts a record's data in a window, whose two ends both belong to it.
 * Each row gives an address and a byte count, and the test compares the part of the record that
 * falls inside. Bytes below the start are skipped and bytes past the end are cut, so one record
 * can lose both. The rows at the top of the 32-bit address space hold the arithmetic to not
 * wrapping.
 */
#include "srecord/record_placement.hpp"

#include <gtest/gtest.h>

#include "unit_fixtures.hpp"

namespace {

struct PlacementCase {
    const char* name;
    RomWindow window;
    std::uint32_t address;
    int dataRead;
    // Counted from the window's start to the first byte kept: 0x20000 in a window from 0x18000
    // gives 0x8000.
    std::uint32_t offset;
    // Leading data bytes that lie below the start: 64 bytes from 0x17FC1 have 63 before 0x18000,
    // which leaves one.
    std::size_t skipped;
    std::size_t length;
};

class PlacementCases : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementCases, OffsetAndClippedLength) {
    const PlacementCase& c = GetParam();
    const RecordPlacement p = placeRecord(c.address, c.dataRead, c.window);
    EXPECT_EQ(p.length, c.length) << c.name;
    // With nothing to place, offset and skipped are not compared, so the zeros in those rows
    // promise nothing.
    if (c.length == 0) return;
    EXPECT_EQ(p.offset, c.offset) << c.name;
    EXPECT_EQ(p.skipped, c.skipped) << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementCases,
    ::testing::Values(PlacementCase{"at_start", WINDOW_18000, 0x18000, 4, 0, 0, 4},
                      PlacementCase{"inside", WINDOW_18000, 0x20000, 64, 0x8000, 0, 64},
                      PlacementCase{"ends_on_last_byte", WINDOW_18000, 0x2FFFC, 4, 0x17FFC, 0, 4},
                      PlacementCase{"runs_past_end", WINDOW_18000, 0x2FFFE, 4, 0x17FFE, 0, 2},
                      PlacementCase{"last_byte_only", WINDOW_18000, 0x2FFFF, 64, 0x17FFF, 0, 1},
                      PlacementCase{"top_of_addresses", TOP_WINDOW, 0xFFFFFFFC, 4, 0x00FFFFFB, 0, 4},
                      PlacementCase{"top_first_byte", TOP_WINDOW, 0xFF000001, 2, 0, 0, 2},
                      PlacementCase{"past_the_top", TOP_WINDOW, 0xFFFFFFFE, 4, 0x00FFFFFD, 0, 2},
                      // Records that begin below the start give the window the bytes that reach it.
                      PlacementCase{"across_start", WINDOW_18000, 0x17FFE, 4, 0, 2, 2},
                      PlacementCase{"first_byte_only", WINDOW_18000, 0x17FC1, 64, 0, 63, 1},
                      PlacementCase{"over_both_ends", SMALL_WINDOW, 0xF0, 64, 0, 0x10, 0x10},
                      PlacementCase{"across_start_at_top", TOP_WINDOW, 0xFF000000, 2, 0, 1, 1},
                      PlacementCase{"ends_before_start", WINDOW_18000, 0x17FFC, 4, 0, 0, 0},
                      PlacementCase{"beyond_end", WINDOW_18000, 0x30000, 4, 0, 0, 0},
                      PlacementCase{"nothing_read", WINDOW_18000, 0x17FFF, 0, 0, 0, 0},
                      // A record at the top of the address space never wraps to its bottom.
                      PlacementCase{"no_wrap_past_top", DEFAULT_WINDOW, 0xFFFFFFFE, 4, 0, 0, 0},
                      PlacementCase{"no_wrap_from_top", DEFAULT_WINDOW, 0xFFFFFFC1, 64, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
