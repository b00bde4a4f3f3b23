#pragma once

// Reads the answer to a yes/no question once the console output so far is
// shown; returns its first byte (0 to 255), or -1 when standard input yields
// none.
//
// At a terminal the answer is one key, typed ahead or not, read whole (an
// arrow key or a character of several bytes leaves nothing behind), without
// echo, Enter or the terminal's signal keys (Ctrl-C comes as 0x03). The
// terminal has its settings back when the key is read, when a signal ends the
// process meanwhile and while the process is stopped from outside; a signal
// ignored when the program started stays ignored.
//
// Elsewhere the answer is the first byte of standard input where it is a
// file, read without moving the position that it shares with the caller, and
// its next byte where it has no start to go back to (a pipe).
int readConsoleKey();
