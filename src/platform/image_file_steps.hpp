#pragma once

#include <cstddef>
#include <cstdint>

// The steps of the output file's life that each system takes with its own
// calls; platform/image_file.cpp puts them in order, the same on every system.
// They work on the process's one output: the found file, which stands at the
// output's name when the run opens it, and the new file, which the run makes
// beside it and which takes the name only once it holds the whole image.

enum class FoundOutput {
    Nothing,     // no file at the name: the run creates the output
    RegularFile, // a file of its own, opened for writing and left unchanged
    OtherFile,   // a device or a pipe, opened for writing
    Unusable,    // cannot be opened for writing, or no file may stand there
};

// Follows the links from path to the name that holds the file, opens the file
// found there for writing without changing it, and from then on, until
// endImageFileSteps, lets nothing that can be caught end the process before
// discardImageFiles has run.
FoundOutput openFoundFile(const char* path);

// True when the found file has other names too (hard links), which a new file
// put in its place would leave holding the old image.
bool foundFileHasOtherNames();

// True when the found file is the open input, by whichever name.
bool foundFileIsInput();

enum class NewFileMade {
    Made,
    NotHere, // the folder forbids a new file, or it could not carry what the found file has
    Failed,  // the disk is full, or the folder cannot be reached
};

// Makes the new file in the folder of the found file's name, seen by nobody
// yet: a file without a name where the file system has one, else one under a
// unique hidden name. likeFound gives it the found
// file's permission bits, owner, group and other attributes. Leaves nothing
// behind when it is not Made.
NewFileMade makeNewFile(bool likeFound);

// Makes sure the new file has room for size bytes before any record is read;
// where the file system cannot reserve, image (size bytes) is written ahead.
// False on a full disk or a file-size limit.
bool reserveNewFile(const std::uint8_t* image, std::uint32_t size);

// Waits for the found regular file's turn (an advisory lock, held until
// endImageFileSteps, so that runs writing one file in place take turns),
// then makes sure the image of size bytes can be written into it without
// changing what it holds, its size or its times: by a reservation where it
// holds and the times can be put back, else by the free space of its file
// system. False when it will not fit.
bool foundFileFits(std::uint32_t size);

// Writes the n bytes as the new file's whole contents and syncs them to the
// disk.
bool writeNewFile(const std::uint8_t* bytes, std::size_t n);

// Closes the complete new file and puts it at the found file's name: in
// place of the found file (replacing), or where nothing stood; then syncs the
// folder, so that the name too survives a crash. False, leaving the name as
// it is, when the close fails, when the name leads to another file than the
// found one, when a file appeared there meanwhile, or when the system
// refuses.
bool putNewFileInPlace(bool replacing);

// Writes the n bytes into the found file as its whole contents: a regular file
// from its start and then cut to length n, with the ending signals held back
// until it is done; a device or a pipe in sequence. On a failure a regular
// file is cut to length zero, so that none of its names shows a mixed image.
// A regular file or a disk is synced; a pipe or a terminal has nothing to.
// False also when the output's name no longer leads to the file written.
bool writeFoundFile(const std::uint8_t* bytes, std::size_t n);

// After a failure: removes the new file where it has a name, checked to be
// the very file the run made; gives the found file back only the blocks the
// reservation added, never cutting it below the size it has then, and only
// the times that moved. Cares for no error. Also what an ending signal does.
void discardImageFiles();

// Closes what is open; false when the found file or the new file could not
// be kept. From then on nothing guards the output.
bool endImageFileSteps();
