#pragma once

#include "front/settings.hpp"

// Carries out the conversion that settings describe and ends the process:
// status 0 after the completion text, status 1 after any error.
[[noreturn]] void runConversion(const ConversionSettings& settings);
