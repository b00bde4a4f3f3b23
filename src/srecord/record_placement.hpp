#pragma once

#include <cstddef>
#include <cstdint>

#include "front/settings.hpp"

// Where the bytes of a good record go in the image of the window: the part
// of the record that falls inside the window, from either end. offset +
// length never passes window.size, so the bytes are copied as they are.
struct RecordPlacement {
    std::uint32_t offset = 0; // from the start of the image
    std::size_t skipped = 0;  // leading data bytes that lie below the window start
    std::size_t length = 0;   // bytes placed; 0 when no byte of the record is inside
};

// A record read at address with dataRead bytes, wherever it begins. Its
// bytes span address to address + dataRead - 1 without wrapping past
// 0xFFFFFFFF, so a record near the top of the address space never reaches a
// window at its bottom. Pure: the image is always exactly window.size bytes.
RecordPlacement placeRecord(std::uint32_t address, int dataRead, const RomWindow& window);
