#pragma once

// The console texts hexflat is expected to print, written here in UTF-8 and
// turned into Shift_JIS bytes by iconv, independently of the program's own
// byte strings. Each function gives the bytes of one complete message as it
// appears on standard output: "\n" is a single line feed, and CR LF for the
// Windows program (lineEnds). A file or a pipe receives the Shift_JIS bytes;
// a terminal, and a Windows console, show the characters, in UTF-8 here.

#include <cstdint>
#include <string>

#include "process_harness.hpp"

namespace e2e::text {

enum class Encoding { ShiftJis, Utf8 };

// The nine lines of the usage screen, concatenated.
Bytes usageScreen(Encoding encoding = Encoding::ShiftJis);

// "Start=%08lX  End=%08lX Size=%08lX \n"
Bytes windowLine(std::uint32_t start, std::uint32_t end, std::uint32_t size);
Bytes addressSetError(); // "address set err!\n"
Bytes romSizeError();    // "ROM Size Err!   16B ... 16MB \n"

Bytes inputMissing(Encoding encoding = Encoding::ShiftJis);      // the input file cannot be found
Bytes inputUnreadable(Encoding encoding = Encoding::ShiftJis);   // the input file cannot be read
Bytes outputFailed(Encoding encoding = Encoding::ShiftJis);      // the output file cannot be created (or written)
Bytes sameFile(Encoding encoding = Encoding::ShiftJis);          // input and output are the same file
Bytes overwriteQuestion(Encoding encoding = Encoding::ShiftJis); // bell, then the question with its line end
Bytes declined(Encoding encoding = Encoding::ShiftJis);          // processing is broken off
Bytes completed(Encoding encoding = Encoding::ShiftJis);         // conversion finished
Bytes outOfMemory(Encoding encoding = Encoding::ShiftJis);       // the memory is not enough

Bytes addressOver(std::uint32_t address); // "Address Over!! %08lX \n"
Bytes lineSizeError(int dataLength);      // "Line Size Err %d", no line end
// Bell, "\nチェックサムエラー\n", "\nSUM:%04X  : %04X\n".
Bytes checksumError(std::uint16_t expected, std::uint16_t stated, Encoding encoding = Encoding::ShiftJis);

} // namespace e2e::text
