#include "srecord/record_placement.hpp"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* name;
    RomWindow window;
    std::uint32_t address;
    int dataRead;
    std::uint32_t offset;
    std::size_t length;
};

class PlacementCases : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementCases, OffsetAndClippedLength) {
    const PlacementCase& c = GetParam();
    const RecordPlacement p = placeRecord(c.address, c.dataRead, c.window);
    EXPECT_EQ(p.offset, c.offset) << c.name;
    EXPECT_EQ(p.length, c.length) << c.name;
}

constexpr RomWindow WINDOW_18000{0x18000, 0x2FFFF, 0x18000};
constexpr RomWindow TOP_WINDOW{0xFF000001, 0xFFFFFFFF, 0x00FFFFFF};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementCases,
    ::testing::Values(PlacementCase{"at_start", WINDOW_18000, 0x18000, 4, 0, 4},
                      PlacementCase{"inside", WINDOW_18000, 0x20000, 64, 0x8000, 64},
                      PlacementCase{"ends_on_last_byte", WINDOW_18000, 0x2FFFC, 4, 0x17FFC, 4},
                      PlacementCase{"runs_past_end", WINDOW_18000, 0x2FFFE, 4, 0x17FFE, 2},
                      PlacementCase{"last_byte_only", WINDOW_18000, 0x2FFFF, 64, 0x17FFF, 1},
                      PlacementCase{"top_of_addresses", TOP_WINDOW, 0xFFFFFFFC, 4, 0x00FFFFFB, 4},
                      PlacementCase{"top_first_byte", TOP_WINDOW, 0xFF000001, 2, 0, 2}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
