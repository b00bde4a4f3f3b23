#pragma once

// Windows that the unit tests of the record code share.

#include <cstdint>

#include "front/settings.hpp"

// The window from start to end, both included.
constexpr RomWindow windowOf(std::uint32_t start, std::uint32_t end) { return RomWindow{start, end, end - start + 1}; }

constexpr RomWindow DEFAULT_WINDOW = windowOf(0, 0x1FFFF);
constexpr RomWindow WINDOW_18000 = windowOf(0x18000, 0x2FFFF);
// The smallest window the command line accepts.
constexpr RomWindow SMALL_WINDOW = windowOf(0x100, 0x10F);
// The largest window, ending at the top of the address space.
constexpr RomWindow TOP_WINDOW = windowOf(0xFF000001, 0xFFFFFFFF);
