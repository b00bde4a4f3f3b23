#pragma once

#include <cstddef>
#include <cstdint>

#include "front/settings.hpp"
#include "srecord/record_grammar.hpp"

enum class RecordKind {
    Ignored,       // not an S1/S2/S3 record, or its count or address is unreadable
    OutsideWindow, // the load address lies outside the window: reported; a good record with
                   // dataRead bytes, or one wholly outside whose count is out of bounds with none
    SizeError,     // the count asks for fewer than 1 or more than MAX_DATA_BYTES data bytes, and
                   // the record begins inside the window or its data would reach into it from below
    ChecksumError, // the stated checksum differs from the computed one
    ShortData,     // the checksum matches but the data stopped before the count
    Data,          // a good record inside the window with dataRead bytes
};

struct DecodedRecord {
    RecordKind kind = RecordKind::Ignored;
    std::uint32_t address = 0;
    int dataLength = 0;         // count - address bytes - 1
    int dataRead = 0;           // data bytes actually read
    std::uint16_t expected = 0; // checksum computed, all 16 bits
    std::uint16_t stated = 0;   // checksum pair of the line, 0xFFFF when unreadable
    std::uint8_t data[MAX_DATA_BYTES] = {};
};

// The careful way through a line: takes one line piece (its characters and
// their number, at most 255, zero bytes included), the window and the checksum
// rule, and reads it pair by pair with readHexPair alone, never behind length.
// Returns what the line is and what was read of it: every record with a count
// in bounds is read and verified, wherever it begins. Pure: writes and prints
// nothing. Sharing no code with the pair kernels, it is the reading the quick
// way is tested against.
DecodedRecord decodeRecordLine(const char* line, std::size_t length, const RomWindow& window,
                               bool twosComplementChecksum);
