#pragma once

// Every text the program shows goes through here. Takes a format and its
// values as printf does; the texts are Shift_JIS bytes. A file or a pipe gets
// them unchanged, a console shows them as the characters they stand for; on
// POSIX a locale whose name gives UTF-8 or Shift_JIS sets that for every
// stream.
// Output errors are not reported: the exit status tells how the run went.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void printConsole(const char* format, ...);
