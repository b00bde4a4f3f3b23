#pragma once

#include <cstddef>
#include <cstdint>

// The process-wide output file that receives the image.
//
// At every moment the output's name holds what it held before the run, or
// the whole new image. A regular file is replaced in one step: the image is
// written into a new file beside it, synced and closed, which takes the name
// only once it is complete; the folder is synced after, so that once
// writeImageFile is true the image is on the disk under the name. Where a
// new file would change what the user has (other hard links, an owner,
// group or attributes the new file could not carry, a folder that takes no
// new file) and for a device or a pipe, the image is written in place once
// the input has ended: runs writing one file in place take turns, a regular
// file is first made sure to have room for it, the ending signals wait while
// it is written and synced, and a SIGKILL or a crash then can leave a mixed
// image. Until the image is in place, a failure or a signal that can be
// caught leaves the name, its bytes, size, times and blocks as they were, and
// removes only the file the run made itself. A signal that was ignored when
// the run began stays ignored.

class ImageFileSteps;

// The steps the functions below take: the system's own, unless a test gives
// others (null: the system's again).
void useImageFileSteps(ImageFileSteps* steps);

enum class ImageFileOpen { Opened, Failed, IsInput };

// Opens the output named path, links followed, without changing what is
// there. IsInput when it is the open input by whichever name; Failed when it
// cannot be written or no new file can be made where nothing is.
ImageFileOpen openImageFile(const char* path);

// Makes sure that the image of size bytes (image, in memory) will fit before
// any record is read; false on a full disk or a file-size limit.
bool reserveImageFile(const std::uint8_t* image, std::uint32_t size);

// Makes the n bytes the output's whole contents and puts them at its name;
// false when they could not be written or the name changed hands meanwhile.
bool writeImageFile(const std::uint8_t* bytes, std::size_t n);

// After a failed run, before writeImageFile or after it failed: removes the
// file the run made, gives a file written in place its blocks and times
// back, and closes it all. Cares for no error.
void discardImageFile();
