#include "front/output_image.hpp"

#include "platform/image_file.hpp"

namespace {

WindowImage image;

} // namespace

bool openOutputImage(const char* path, std::uint32_t size) {
    image.reset(size);
    return createImageFile(path);
}

bool reserveOutputImage() { return reserveImageFile(image.data(), image.size()); }

std::uint8_t* outputImageBytes() { return image.data(); }

bool closeOutputImage() {
    // On a failed write the file stays open for discardOutputImage.
    return writeImageFile(image.data(), image.size()) && closeImageFile();
}

void discardOutputImage() { discardImageFile(); }
