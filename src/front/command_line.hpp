#pragma once

// Fills conversionSettings from the command line and returns only when exactly
// two file names were found; otherwise the usage screen or a window error ends
// the process with status 1.
void parseCommandLine(int argc, const char* const* argv);

// Prints the nine-line usage screen and ends the process with status 1.
[[noreturn]] void printUsage();
