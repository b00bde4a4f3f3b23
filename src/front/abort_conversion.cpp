/*
 * Cleans up both files explicitly, then exits; std::exit unwinds no callers' locals.
 */
#include "front/abort_conversion.hpp"

#include <cstdlib>

#include "platform/image_file.hpp"
#include "platform/input_file.hpp"

void abortConversion() {
    discardImageFile();
    closeInputFile();
    std::exit(1);
}
