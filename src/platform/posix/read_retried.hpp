#pragma once

#include <cstddef>

#include <sys/types.h>

// One read of up to n bytes from fd into buffer, at offset where it is 0 or
// more (without moving the descriptor's position), else at the position.
// Retried when a signal cuts it short; returns what read or pread returns,
// errno set on -1. The one read loop of the POSIX layer.
ssize_t readRetried(int fd, void* buffer, std::size_t n, off_t offset = -1);
