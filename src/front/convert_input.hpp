#pragma once

#include <cstddef>
#include <functional>

#include "front/line_reader.hpp"
#include "front/settings.hpp"

// Takes one line piece that is no plain record; returns false to stop the
// input there.
using LinePieceHandler = std::function<bool(const char* line, std::size_t length)>;

enum class InputEnd { End, Stopped, ReadError };

// Reads the input through reader to its end and converts it: plain records the
// quick way, straight from the read buffer, every other line piece through
// handleLine. Returns how it ended: at the end of the input, stopped by
// handleLine, or at a read that failed.
InputEnd convertInput(LineReader& reader, const ConversionSettings& settings, const LinePieceHandler& handleLine);
