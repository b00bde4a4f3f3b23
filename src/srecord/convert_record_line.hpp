#pragma once

#include <cstddef>

#include "front/settings.hpp"

// Handles one line piece of the input: places a good record's bytes in the
// output image, reports a record outside the window, and ends the run through
// abortConversion on a size error, a checksum error or a failed write.
void convertRecordLine(const char* line, std::size_t length, const ConversionSettings& settings);
