#pragma once

#include <cstddef>

// The process-wide input: the S-record file, open or closed.

// Opens the file named path for reading; false when it cannot be opened.
bool openInputFile(const char* path);

// True when the open input is a folder, which cannot be read as records.
bool inputFileIsFolder();

// Reads up to capacity bytes into buffer. Returns how many were read, 0 at
// the end of the file, or -1 when reading failed.
std::ptrdiff_t readInputFile(char* buffer, std::size_t capacity);

// Closes the input where it is open.
void closeInputFile();
