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
// Otherwise the answer is the first byte of standard input where it is a
// file, read without moving the position that it shares with the caller, and
// its next byte where it has no start to go back to (a pipe). Returns that
// byte or the key's first byte (0 to 255), or -1 when standard input yields
// none.
int readConsoleKey();
