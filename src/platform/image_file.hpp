#pragma once

#include <cstddef>
#include <cstdint>

// The process-wide output file that receives the image, open or closed.
//
// A file that was there before the run keeps its bytes and its size until
// writeImageFile begins; nothing reaches a link, a device or a pipe before
// then either. From createImageFile until closeImageFile succeeds or
// discardImageFile is called, a signal or console event that ends the
// process first removes a file that the run created, or cuts it to length
// zero where its folder forbids that; a file that was there is cut and
// removed that way only once writeImageFile has begun. A signal that was
// ignored when the guard was set is left ignored.

// Opens the file named path for writing, creating it where nothing is there
// and leaving one that is there as it is. False when it cannot be opened for
// writing, or when it is a named pipe that nobody reads.
bool createImageFile(const char* path);

// Makes sure that size bytes fit in a regular file before any record is
// read, without changing a file that was there: reserves the space, or where
// the file system cannot, writes the size bytes of image into a file that the
// run created. False when the disk is full or a file-size limit is in the
// way. Does nothing for an output that is no regular file.
bool reserveImageFile(const std::uint8_t* image, std::uint32_t size);

// Makes the n bytes the whole contents of the file: written from its start,
// and a regular file then cut to length n; a pipe or a device takes them in
// sequence. False when not all of them could be written.
bool writeImageFile(const std::uint8_t* bytes, std::size_t n);

// Closes the file that holds the whole image; false when it could not be
// kept.
bool closeImageFile();

// After a failed run: removes a file that the run created, or cuts it to
// length zero where its folder forbids that. A file that was there is left
// as it was, unless writeImageFile had begun: then it is incomplete, cut to
// length zero and removed where its name is its own (no symbolic link).
// Closes it. Cares for no error.
void discardImageFile();
