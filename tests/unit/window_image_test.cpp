#include "front/window_image.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Write {
    std::uint32_t offset;
    std::vector<std::uint8_t> bytes;
};

struct ImageCase {
    const char* name;
    std::vector<Write> writes; // in the order the records come
    const char* image;         // the 16-byte image that results, in hexadecimal
};

std::string hexImage(const WindowImage& image) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint32_t i = 0; i < image.size(); ++i) {
        text += digits[image.data()[i] >> 4];
        text += digits[image.data()[i] & 0x0F];
    }
    return text;
}

class WindowImageCases : public ::testing::TestWithParam<ImageCase> {};

TEST_P(WindowImageCases, HoldsTheFillAndTheRecordBytes) {
    WindowImage image;
    image.reset(16);
    for (const Write& write : GetParam().writes) image.place(write.offset, write.bytes.data(), write.bytes.size());
    EXPECT_EQ(image.size(), 16u);
    EXPECT_EQ(hexImage(image), GetParam().image);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowImageCases,
    ::testing::Values(
        ImageCase{"Empty", {}, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        ImageCase{"FirstAndLastByte", {{0, {0x01}}, {15, {0x0F}}}, "01FFFFFFFFFFFFFFFFFFFFFFFFFFFF0F"},
        ImageCase{"WholeWindow", {{0, std::vector<std::uint8_t>(16, 0x00)}}, "00000000000000000000000000000000"},
        ImageCase{"PastTheEndIsDropped", {{14, {0xA1, 0xA2, 0xA3, 0xA4}}}, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFA1A2"},
        ImageCase{"StartingAtTheEndIsDropped", {{16, {0xA1}}, {0xFFFFFFFF, {0xA2}}},
                  "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        ImageCase{"NoBytes", {{3, {}}}, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"},
        // A later record wins where they meet, and only there.
        ImageCase{"LaterRecordWins", {{2, {0x11, 0x12, 0x13, 0x14}}, {4, {0x21, 0x22}}, {1, {0x31, 0x32}}},
                  "FF3132122122FFFFFFFFFFFFFFFFFFFF"},
        ImageCase{"SameBytesTwice", {{8, {0xAA}}, {8, {0xBB}}}, "FFFFFFFFFFFFFFFFBBFFFFFFFFFFFFFF"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(WindowImage, ResetMakesAFreshFillOfTheNewSize) {
    WindowImage image;
    image.reset(16);
    const std::uint8_t record[] = {0x00, 0x01};
    image.place(0, record, sizeof record);
    image.reset(32);
    EXPECT_EQ(hexImage(image), std::string(64, 'F'));
}

} // namespace
