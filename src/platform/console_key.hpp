#pragma once

// Reads one keystroke for a yes/no question, after the console output so far
// has been shown. On a terminal: without echo, without waiting for Enter and
// without the terminal's signal keys, so Ctrl-C arrives as 0x03; a key of
// several bytes (an arrow or a function key, a character of several bytes)
// is read whole and nothing after it; a key typed ahead is not discarded;
// the terminal's settings are restored before returning, and also when the
// process is ended by a signal while it waits.
// A signal that was ignored when the program started stays ignored. Stopped
// from outside while it waits (SIGTSTP on POSIX), the terminal's settings are
// put back for the stop and the single-key mode is taken again when the
// process is continued.
// Otherwise standard input is set back to its start where it can be and its
// next byte is read. Returns that byte or the key's first byte (0 to 255),
// or -1 when standard input yields none.
int readConsoleKey();
