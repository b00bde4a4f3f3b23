#pragma once

// Questions about a file name given as the output, asked before it is created.

// True when something is there under path: a file of any kind, readable or
// not, or a link that leads nowhere.
bool pathExists(const char* path);

// True when path names the file that the open input is, by whichever name,
// link or second name of the same file.
bool isInputFile(const char* path);

// True when path names a folder, or a link that leads to one.
bool isFolder(const char* path);

// True when path names the file or pipe that standard output goes to, so
// that the texts would be mixed into the image, or the terminal that shows
// standard output, by any name it has (the process's own terminal included),
// so that the image would be shown on the screen. Another device, such as
// /dev/null, never counts.
bool isStandardOutput(const char* path);
