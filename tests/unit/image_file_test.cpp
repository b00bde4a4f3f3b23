#include "platform/image_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

class ImageFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("hexflat-image-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path path(const char* name) const { return folder_ / name; }

    static Bytes contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Opens the image file at file and makes sure IMAGE fits in it.
    static void openImage(const fs::path& file) {
        ASSERT_EQ(openImageFile(file.string().c_str()), ImageFileOpen::Opened);
        ASSERT_TRUE(reserveImageFile(IMAGE.data(), static_cast<std::uint32_t>(IMAGE.size())));
    }

    static bool writeImage() { return writeImageFile(IMAGE.data(), IMAGE.size()); }

    // A 32-byte image with bytes at its start and its end.
    static inline const Bytes IMAGE = [] {
        Bytes image(32, 0xFF);
        image[4] = 0x01;
        image[5] = 0x02;
        image[6] = 0x03;
        image[30] = 0xA1;
        image[31] = 0xA2;
        return image;
    }();

private:
    fs::path folder_;
};

TEST_F(ImageFile, IsWrittenWholeOnClose) {
    openImage(path("out.bin"));
    ASSERT_TRUE(writeImage());
    EXPECT_EQ(contents(path("out.bin")), IMAGE);
}

// The image takes the place of what a longer file held, to its last byte.
TEST_F(ImageFile, ReplacesALongerFileWhole) {
    std::ofstream(path("out.bin")) << std::string(100, 'A');
    openImage(path("out.bin"));
    EXPECT_EQ(fs::file_size(path("out.bin")), 100u) << "changed before the image was complete";
    ASSERT_TRUE(writeImage());
    EXPECT_EQ(contents(path("out.bin")), IMAGE);
}

TEST_F(ImageFile, ThatTheRunCreatedIsRemovedOnFailure) {
    openImage(path("out.bin"));
    discardImageFile();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("out.bin"))));
}

TEST_F(ImageFile, ThatWasThereStaysAsItWasOnFailure) {
    const std::string old = "old contents";
    std::ofstream(path("out.bin")) << old;
    openImage(path("out.bin"));
    discardImageFile();
    EXPECT_EQ(contents(path("out.bin")), Bytes(old.begin(), old.end()));
}

} // namespace
