#pragma once

#include <cstddef>
#include <cstdint>

// The process-wide output file that receives the image, open or closed.
//
// From createImageFile until closeImageFile succeeds or discardImageFile is
// called, a signal or console event that ends the process first removes a
// file that the run created (imageFileIsRemovable), or cuts it to length zero
// where its folder forbids that; a signal that was ignored when the file was
// created is left ignored.

// Creates the file named path, or empties the one there, for writing. False
// when it cannot be created, or when it is a named pipe that nobody reads.
bool createImageFile(const char* path);

// True when the open file is a regular file that the run created or emptied
// under this very name (no link, no device, no pipe): discardImageFile
// removes it. An output that is not removable stays after a failure.
bool imageFileIsRemovable();

// Makes sure that size bytes fit in a regular file before any record is
// read: reserves the space, or where the file system cannot, writes the size
// bytes of image into it. False when the disk is full or a file-size limit
// is in the way. Afterwards writing starts again at the start of the file.
// Does nothing for an output that is no regular file.
bool reserveImageFile(const std::uint8_t* image, std::uint32_t size);

// Writes the n bytes in sequence after those written before; false when not
// all of them could be written.
bool writeImageFile(const std::uint8_t* bytes, std::size_t n);

// Closes the file that holds the whole image; false when it could not be
// kept.
bool closeImageFile();

// After a failed run: removes the file when it is removable, and where its
// folder forbids that, cuts it to length zero; closes it. Cares for no error.
void discardImageFile();
