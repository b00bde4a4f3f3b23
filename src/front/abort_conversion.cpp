#include "front/abort_conversion.hpp"

#include <cstdlib>

#include "front/output_image.hpp"
#include "platform/input_file.hpp"

void abortConversion() {
    discardOutputImage();
    closeInputFile();
    std::exit(1);
}
