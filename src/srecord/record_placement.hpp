#pragma once

#include <cstddef>
#include <cstdint>

#include "front/settings.hpp"

// Where a good record's bytes go in the image of the window.
struct RecordPlacement {
    std::uint32_t offset = 0; // from the start of the image
    std::size_t length = 0;   // bytes placed; those past the window end are dropped
};

// A record read at address with dataRead bytes, address inside the window.
// Pure: the image is always exactly window.size bytes.
RecordPlacement placeRecord(std::uint32_t address, int dataRead, const RomWindow& window);
