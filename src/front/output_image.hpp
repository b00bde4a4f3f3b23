#pragma once

#include <cstddef>
#include <cstdint>

#include "front/window_image.hpp"
#include "platform/image_file.hpp"

// The process-wide output: the image of the window, held in memory while the
// input is read and put into its file once, when the input ends
// (platform/image_file.hpp says what the file's name holds meanwhile).

// Makes the image size bytes of FILL_BYTE; false when there is not the memory
// for it.
bool makeOutputImage(std::uint32_t size);

// Opens the output file at path without changing what is there.
ImageFileOpen openOutputImage(const char* path);

// Makes sure the file will take the whole image before any record is read;
// false when it will not (a full disk, a file-size limit).
bool reserveOutputImage();

// Copies n bytes into the image from offset on (WindowImage::place).
void placeImageBytes(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n);

// The image as it stands.
const WindowImage& outputImage();

// Its bytes, for the quick way to copy plain records straight in.
std::uint8_t* outputImageBytes();

// Puts the whole image into its file; false when it could not.
bool closeOutputImage();

// After a failed run: leaves the output's name as it was before the run
// (discardImageFile). Cares for no error.
void discardOutputImage();
