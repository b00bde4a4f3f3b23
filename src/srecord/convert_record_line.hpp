#pragma once

#include <cstddef>
#include <cstdint>

#include "front/settings.hpp"

// Both take image, the settings.window.size bytes of the window's image (byte
// k for address window.start + k), and copy into it the bytes of good records
// that fall inside the window; a later record wins where records meet.

// Converts one line piece the careful way: places a good record, wherever it
// begins, reports a record that begins outside the window, and ends the run
// through abortConversion on a bad record: a checksum error or data cut short
// wherever it lies, a count out of bounds for a record that begins inside the
// window or reaches into it.
void convertRecordLine(const char* line, std::size_t length, const ConversionSettings& settings, std::uint8_t* image);

// Converts the plain records (srecord/plain_record.hpp) at the start of text,
// of which available characters may be read, with the lone line ends between
// them, and returns the number of characters they take: 0 when text does not
// start with one. It may stop before the last of them; a further call goes
// on. They come out exactly as convertRecordLine would have them, piece by
// piece.
std::size_t convertPlainRecordLines(const char* text, std::size_t available, const ConversionSettings& settings,
                                    std::uint8_t* image);
