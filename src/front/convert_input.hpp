#pragma once

#include <cstdint>

#include "front/line_reader.hpp"
#include "front/settings.hpp"

enum class InputEnd { End, ReadError };

// Reads the input through reader to its end and converts it into image, the
// settings.window.size bytes of the window's image: plain records the quick
// way, straight from the read buffer, every other line piece the careful way
// (convertRecordLine, which ends the run at a bad record). Returns whether
// the input ended or a read failed.
InputEnd convertInput(LineReader& reader, const ConversionSettings& settings, std::uint8_t* image);
