#pragma once

#include <cstddef>
#include <cstdint>

#include "front/window_image.hpp"

// The process-wide output: the image of the window, held in memory while the
// input is read and written to its file once, in sequence, when it ends.

// Creates the image file at path and makes the image size bytes of FILL_BYTE;
// false when the file cannot be created.
bool openOutputImage(const char* path, std::uint32_t size);

// Makes sure the file has room for the whole image before any record is
// read; false when it has not (a full disk, a file-size limit).
bool reserveOutputImage();

// Copies n bytes into the image from offset on (WindowImage::place).
void placeImageBytes(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n);

// The image as it stands.
const WindowImage& outputImage();

// Writes the whole image into its file and closes it; false when it could
// not be written.
bool closeOutputImage();

// After a failed run: removes the image file that the run created (or cuts
// it to length zero where its folder forbids removing it). An output that
// stays (a link, a device, a pipe) receives the image as it stands: the fill
// and every record placed before the failure. Cares for no error.
void discardOutputImage();
