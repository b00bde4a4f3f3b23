#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Formats Motorola S-record lines with their checksum (one's complement of the
// byte sum), each ended by a line feed.

// A data or end record: type 0..9, the address in as many bytes as the type
// asks for (S0, S1, S5, S9: 2; S2, S8: 3; S3, S7: 4), then the data bytes.
void appendRecord(std::string& out, int type, std::uint32_t address, const std::uint8_t* data,
                  std::size_t length);

// Number of address bytes of a record type, or 0 for a type without an address.
int addressBytesOf(int type);
