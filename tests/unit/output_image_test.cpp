/*
 * Checks that an output image reaches its file whole or not at all. The functions under test take
 * no handle, so they share one current image, and the order of calls matters: make, open, reserve,
 * place, then either close or discard. Each test runs the first four through buildImage and ends
 * with one of the last two, then looks at the file on disk.
 */
#include "front/output_image.hpp"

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

class OutputImage : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps test processes that run at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("hexflat-image-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path path(const char* name) const { return folder_ / name; }

    // Reads raw bytes, with no line end translation and no skipping of blanks. A file that cannot
    // be opened gives an empty result.
    static Bytes contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Opens the image at file, reserves it, and places two records: the
    // second one runs past the end of the 32-byte window.
    static void buildImage(const fs::path& file) {
        ASSERT_TRUE(makeOutputImage(32));
        ASSERT_EQ(openOutputImage(file.string().c_str()), ImageFileOpen::Opened);
        ASSERT_TRUE(reserveOutputImage());
        const std::uint8_t first[] = {0x01, 0x02, 0x03};
        const std::uint8_t second[] = {0xA1, 0xA2, 0xA3, 0xA4};
        placeImageBytes(4, first, sizeof first);
        // Offsets 30 and 31 take 0xA1 and 0xA2; the other two bytes fall outside the window and
        // must be dropped.
        placeImageBytes(30, second, sizeof second);
    }

    static Bytes expectedImage() {
        Bytes image(32, FILL_BYTE);
        image[4] = 0x01;
        image[5] = 0x02;
        image[6] = 0x03;
        image[30] = 0xA1;
        image[31] = 0xA2;
        return image;
    }

private:
    fs::path folder_;
};

TEST_F(OutputImage, IsWrittenWholeOnClose) {
    buildImage(path("out.bin"));
    ASSERT_TRUE(closeOutputImage());
    EXPECT_EQ(contents(path("out.bin")), expectedImage());
}

// The image takes the place of what a longer file held, to its last byte.
TEST_F(OutputImage, ReplacesALongerFileWhole) {
    // The temporary stream is closed at the end of this statement, so the old contents are on disk
    // before the image is opened.
    std::ofstream(path("out.bin")) << std::string(100, 'A');
    buildImage(path("out.bin"));
    EXPECT_EQ(fs::file_size(path("out.bin")), 100u) << "changed before the image was complete";
    ASSERT_TRUE(closeOutputImage());
    EXPECT_EQ(contents(path("out.bin")), expectedImage());
}

TEST_F(OutputImage, ThatTheRunCreatedIsRemovedOnFailure) {
    buildImage(path("out.bin"));
    discardOutputImage();
    // symlink_status does not follow links, so even a dangling link left at this path would fail
    // the test.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("out.bin"))));
}

TEST_F(OutputImage, ThatWasThereStaysAsItWasOnFailure) {
    const std::string old = "old contents";
    std::ofstream(path("out.bin")) << old;
    buildImage(path("out.bin"));
    discardOutputImage();
    EXPECT_EQ(contents(path("out.bin")), Bytes(old.begin(), old.end()));
}

} // namespace
