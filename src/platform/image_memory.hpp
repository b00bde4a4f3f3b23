#pragma once

#include <cstddef>

// The boundary on which the image's memory starts, so that the system can
// back it with its large pages: a wide window then costs a few page faults
// instead of thousands.
constexpr std::size_t LARGE_PAGE_SIZE = std::size_t{2} << 20;

// Asks the system to back the n bytes at memory, which start on a
// LARGE_PAGE_SIZE boundary and have not been touched yet, with large pages
// where it can. Changes nothing the program sees; cares for no error.
void preferLargePages(void* memory, std::size_t n);
