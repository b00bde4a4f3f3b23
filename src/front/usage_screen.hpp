#pragma once

// Prints the nine-line usage screen and ends the process with status 1.
[[noreturn]] void printUsage();
