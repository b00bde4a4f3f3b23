#include "srecord/record_placement.hpp"

RecordPlacement placeRecord(std::uint32_t address, int dataRead, const RomWindow& window) {
    RecordPlacement placement;
    placement.offset = address - window.start;
    const std::uint32_t room = placement.offset < window.size ? window.size - placement.offset : 0;
    const std::size_t read = dataRead > 0 ? static_cast<std::size_t>(dataRead) : 0;
    placement.length = read < room ? read : room;
    return placement;
}
