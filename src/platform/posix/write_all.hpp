#pragma once

#include <cstddef>

// Writes all n bytes to fd at its position, retrying when a signal cuts a
// write short; false when a write fails or takes nothing. The one write loop
// of the POSIX layer.
bool writeAll(int fd, const void* bytes, std::size_t n);
