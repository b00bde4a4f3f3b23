#pragma once

#include <cstddef>
#include <cstdint>

#include "front/settings.hpp"
#include "srecord/record_grammar.hpp"

// The quick way through the lines nearly every input is made of. A plain
// record is an S1, S2 or S3 line whose count, address, data and checksum
// pairs are all upper-case digits, with 1 to MAX_DATA_BYTES data bytes, the
// address inside the window, a matching checksum, and a line feed or carriage
// return right after the checksum. Such a line is one whole line piece (it is
// far shorter than 255 characters, and its digits prove that no earlier line
// end cuts it), and decodeRecordLine, the careful way, would find it a good
// record with exactly these bytes. Every other line, a good one with anything
// after its checksum included, is left to the line pieces and
// decodeRecordLine, which alone decide what it gives.

// Data of plain records placed one after the other: a run holds the data of
// records each of which starts where the one before it ended, as records in
// address order do, so that it is placed in the image in one go.
struct PlainRun {
    std::uint32_t address; // of its first byte
    std::uint32_t length;
    std::uint32_t at; // its bytes are PlainBatch::data[at] onwards
};

struct PlainBatch {
    static constexpr std::size_t MAX_RUNS = 64;
    static constexpr std::size_t DATA_SIZE = 16 * 1024;

    std::size_t runCount = 0;
    PlainRun runs[MAX_RUNS];
    // Each record's data is copied in MAX_DATA_BYTES at once, whatever its length.
    alignas(32) std::uint8_t data[DATA_SIZE + MAX_DATA_BYTES];
};

// Decodes the plain records at the start of text, of which available
// characters may be read, with the lone line ends between them (the line
// feed after a carriage return), into batch, which it empties first. Stops
// before the first line that is no plain record or is not all read yet, or
// when the batch is full. Returns the number of characters taken, 0 when
// text does not start with a plain record or a line end.
using PlainRecordsDecoder = std::size_t (*)(const char* text, std::size_t available, const RomWindow& window,
                                            bool twosComplementChecksum, PlainBatch& batch);

// The fastest one the processor runs: AVX2 where it has it.
PlainRecordsDecoder plainRecordsDecoder();

// Each of them, for the tests: the portable one (SSE2 on x86, pair by pair
// elsewhere) runs everywhere; avx2PlainRecordsDecoder() is null where the
// processor lacks AVX2 or is no x86.
std::size_t decodePlainRecordsPortably(const char* text, std::size_t available, const RomWindow& window,
                                       bool twosComplementChecksum, PlainBatch& batch);
PlainRecordsDecoder avx2PlainRecordsDecoder();
