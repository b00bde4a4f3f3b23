#pragma once

#include <cstddef>
#include <cstdint>

#include "front/window_image.hpp"

// The process-wide output: the image of the window, held in memory while the
// input is read and written to its file once, in sequence, when it ends.

// Opens the image file at path, creating it where nothing is there and
// leaving a file that is there as it is, and makes the image size bytes of
// FILL_BYTE; false when the file cannot be opened for writing.
bool openOutputImage(const char* path, std::uint32_t size);

// Makes sure the file has room for the whole image before any record is
// read, where the file system can tell, without changing a file that was
// there; false when it has not (a full disk).
bool reserveOutputImage();

// The size bytes of the image, for the records to be copied into.
std::uint8_t* outputImageBytes();

// Writes the whole image into its file, in place of what the file held, and
// closes it; false when it could not be written.
bool closeOutputImage();

// After a failed run: removes the image file that the run created (or cuts
// it to length zero where its folder forbids removing it). A file that was
// there before the run, a link, a device or a pipe is left as it was, unless
// closeOutputImage had begun to write the image into it. Cares for no error.
void discardOutputImage();
