#pragma once

#include <vector>

#include "front/settings.hpp"
#include "front/window_numbers.hpp"

constexpr int MAX_SLASH_STEPS = 15;

enum class ScanOutcome {
    Complete,     // exactly two file names; settings are complete
    Usage,        // the usage screen ends the run
    AddressError, // the last window read has start >= end
    SizeError,    // the last window read is smaller than 16 or larger than MAX_WINDOW_SIZE
};

struct ArgumentScan {
    ConversionSettings settings;
    std::vector<RomWindow> windowLines; // one per /ROM= option, in order of the arguments
    ScanOutcome outcome = ScanOutcome::Usage;
};

// Scans the arguments that follow the program name (argv[0]). Pure: prints
// nothing and ends nothing; parseCommandLine acts on the result.
ArgumentScan scanArguments(int argc, const char* const* argv);
