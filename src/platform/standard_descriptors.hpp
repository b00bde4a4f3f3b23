#pragma once

// Opens /dev/null on any of descriptors 0, 1 and 2 that the caller left
// closed, so that no file the program opens later takes their place: the
// image must never receive console texts, nor the answer come from the input.
void openMissingStandardDescriptors();
