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
// that the texts would be mixed into the image. A device never counts.
bool isStandardOutput(const char* path);

// True when path names a terminal of any kind, by any name: the one that
// shows standard output, the process's own (/dev/tty), another pseudo-
// terminal, the multiplexer that makes new ones (/dev/ptmx), a serial line;
// on Windows the console (CON, CONOUT$, CONIN$). The image would be shown on
// a screen, or altered and held up by the terminal's line rules, instead of
// kept. Told without opening it. Another device, such as /dev/null or NUL,
// never counts.
bool isTerminal(const char* path);
