#pragma once

#include <string>
#include <string_view>

// Windows names files and arguments in UTF-16; the program keeps them as
// 8-bit strings. narrowFromWide gives UTF-8, and keeps a lone surrogate,
// which a Windows name may hold, in the three-byte form a paired one would
// have (WTF-8); wideFromNarrow gives back exactly the UTF-16 it came from, so
// a name is never altered on its way through the program.
std::string narrowFromWide(std::u16string_view wide);
std::u16string wideFromNarrow(std::string_view narrow);
