#include "front/output_image.hpp"

#include "platform/image_file.hpp"

namespace {

struct OutputImage {
    WindowImage image;
    bool open = false;
    bool written = false; // the image went to the file, in full or in part
};

OutputImage output;

bool writeImage() {
    output.written = true;
    return writeImageFile(output.image.data(), output.image.size());
}

} // namespace

bool openOutputImage(const char* path, std::uint32_t size) {
    output.image.reset(size);
    output.written = false;
    output.open = createImageFile(path);
    return output.open;
}

bool reserveOutputImage() { return reserveImageFile(output.image.data(), output.image.size()); }

void placeImageBytes(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    output.image.place(offset, bytes, n);
}

const WindowImage& outputImage() { return output.image; }

bool closeOutputImage() {
    // On a failed write the file stays open for discardOutputImage to remove.
    if (!writeImage()) return false;
    output.open = false;
    return closeImageFile();
}

void discardOutputImage() {
    if (output.open && !output.written && !imageFileIsRemovable()) writeImage();
    discardImageFile();
    output.open = false;
}
