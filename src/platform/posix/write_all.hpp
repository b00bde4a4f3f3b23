#pragma once

#include <cstddef>

#include <sys/types.h>

// Writes all n bytes to fd, from offset on where it is 0 or more (without
// moving the descriptor's position), else at the position; retried when a
// signal cuts a write short. False when a write fails or takes nothing. The
// one write loop of the POSIX layer.
bool writeAll(int fd, const void* bytes, std::size_t n, off_t offset = -1);
