/*
 * Checks that resetting an image leaves it at the new size with each byte 0xFF.
 */
#include "front/window_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "srecord_builder.hpp"

namespace {

std::string hexImage(const WindowImage& image) { return srec::hexOf(std::span(image.data(), image.size())); }

TEST(WindowImage, ResetMakesAFreshFillOfTheNewSize) {
    WindowImage image;
    image.reset(16);
    EXPECT_EQ(hexImage(image), std::string(32, 'F'));
    // Without these zeros, a reset that only filled the added bytes would pass.
    std::memset(image.data(), 0x00, 2);
    image.reset(32);
    EXPECT_EQ(hexImage(image), std::string(64, 'F'));
}

} // namespace
