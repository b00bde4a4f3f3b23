#pragma once

#include "front/settings.hpp"

// Reads the settings of the run from the command line and prints a window
// line for every /ROM= option. Returns only when exactly two file names were
// found; otherwise the usage screen or a window error ends the process with
// status 1.
ConversionSettings parseCommandLine(int argc, const char* const* argv);
