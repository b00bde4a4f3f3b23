#include "srecord/record_placement.hpp"

#include <algorithm>

RecordPlacement placeRecord(std::uint32_t address, int dataRead, const RomWindow& window) {
    // Each span runs from its first address to one past its last, in 64 bits,
    // so that neither end wraps.
    const std::uint64_t recordBegin = address;
    const std::uint64_t recordEnd = recordBegin + static_cast<std::uint64_t>(std::max(dataRead, 0));
    const std::uint64_t windowBegin = window.start;
    const std::uint64_t windowEnd = windowBegin + window.size;
    const std::uint64_t from = std::max(recordBegin, windowBegin);
    const std::uint64_t to = std::min(recordEnd, windowEnd);

    RecordPlacement placement;
    if (from >= to) return placement;
    placement.offset = static_cast<std::uint32_t>(from - windowBegin);
    placement.skipped = static_cast<std::size_t>(from - recordBegin);
    placement.length = static_cast<std::size_t>(to - from);
    return placement;
}
