#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint8_t FILL_BYTE = 0xFF;

// The process-wide output stream: the image file of the ROM window. Every
// operation returns false once the file could not be written; the caller then
// reports the failure and ends the run.
bool openOutputImage(const char* path);
bool isOutputImageOpen();

// Writes size bytes of FILL_BYTE from offset 0.
bool fillOutputImage(std::uint32_t size);

// Places n bytes at offset from the start of the image. They may be held and
// written later, so a failure to write them can show in a later call.
bool placeImageBytes(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n);

// Writes out whatever is pending and closes the file. Until then a signal that
// ends the process removes the incomplete image first.
bool closeOutputImage();

// After a failed run: removes the file when the run created it as a regular
// file of that name, and where its folder does not allow that, cuts it to
// length zero; otherwise writes out the good records still held, so the kept
// output shows all of them. Cares for no error.
void discardOutputImage();
