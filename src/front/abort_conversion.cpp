#include <cstdlib>

#include "front/conversion_run.hpp"
#include "front/input_stream.hpp"
#include "front/output_image.hpp"

void abortConversion() {
    discardOutputImage();
    closeInputStream();
    std::exit(1);
}
