/*
 * The image starts empty, so makeOutputImage has to come before bytes are placed, and
 * openOutputImage before reserving or closing, which hand the image's memory and size to the
 * opened output file.
 */
#include "front/output_image.hpp"

namespace {

WindowImage image;

} // namespace

bool makeOutputImage(std::uint32_t size) { return image.reset(size); }

ImageFileOpen openOutputImage(const char* path) { return openImageFile(path); }

bool reserveOutputImage() { return reserveImageFile(image.data(), image.size()); }

void placeImageBytes(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) { image.place(offset, bytes, n); }

const WindowImage& outputImage() { return image; }

std::uint8_t* outputImageBytes() { return image.data(); }

bool closeOutputImage() { return writeImageFile(image.data(), image.size()); }

void discardOutputImage() { discardImageFile(); }
