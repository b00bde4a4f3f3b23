#include <cstdlib>

#include "front/conversion_run.hpp"
#include "front/output_image.hpp"
#include "platform/input_file.hpp"

void abortConversion() {
    discardOutputImage();
    closeInputFile();
    std::exit(1);
}
