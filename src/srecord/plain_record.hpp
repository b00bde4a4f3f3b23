#pragma once

#include <cstddef>
#include <cstdint>

#include "front/settings.hpp"
#include "srecord/record_grammar.hpp"

// The quick way through the lines nearly every input is made of. A plain
// record is an S1, S2 or S3 line of upper-case digit pairs with 1 to
// MAX_DATA_BYTES data bytes, all of them inside the window, a matching
// checksum and a line feed or carriage return right after it. Such a line is
// always one whole line piece, and decodeRecordLine would find it a good
// record with exactly these bytes; every other line goes the careful way.

// Decodes the plain records at the start of text, of which available
// characters may be read, with the lone line ends between them, and copies
// the data of each into image, the window.size bytes of the window's image
// (byte k for address window.start + k); a later record wins where records
// meet. Stops before the first line that is no plain record or is not all
// read yet, and returns the number of characters taken: 0 when text does not
// start with a plain record or a line end.
using PlainRecordsDecoder = std::size_t (*)(const char* text, std::size_t available, const RomWindow& window,
                                            bool twosComplementChecksum, std::uint8_t* image);

// The fastest one the processor runs: AVX2 where it has it.
PlainRecordsDecoder plainRecordsDecoder();

// Each of them, for the tests: the portable one (SSE2 on x86, pair by pair
// elsewhere) runs everywhere; avx2PlainRecordsDecoder() is null where the
// processor lacks AVX2 or is no x86.
std::size_t decodePlainRecordsPortably(const char* text, std::size_t available, const RomWindow& window,
                                       bool twosComplementChecksum, std::uint8_t* image);
PlainRecordsDecoder avx2PlainRecordsDecoder();
