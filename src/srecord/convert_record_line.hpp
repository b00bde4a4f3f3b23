#pragma once

#include <cstddef>

#include "front/settings.hpp"

// Handles one line piece of the input: places the bytes of a good record that
// fall inside the window in the output image, reports a record that begins
// outside it, and ends the run through abortConversion on a bad record: a
// checksum error or data cut short wherever it lies, a count out of bounds
// for a record that begins inside the window or reaches into it.
void convertRecordLine(const char* line, std::size_t length, const ConversionSettings& settings);

// Converts plain records (srecord/plain_record.hpp) at the start of text, of
// which available characters may be read, one after the other, with the lone
// line ends between them, and returns the number of characters they take: 0
// when text does not start with one. It may stop before the last of them; a
// further call goes on. They come out exactly as convertRecordLine would have
// them, piece by piece.
std::size_t convertPlainRecordLines(const char* text, std::size_t available, const ConversionSettings& settings);
