#pragma once

#include <string>
#include <string_view>

// A console text in Shift_JIS turned into the UTF-8 encoding of its
// characters, for a terminal. ASCII bytes (the bell and the line ends among
// them) stay as they are. A byte or a byte pair that stands for no character
// of the console texts becomes U+FFFD, the replacement character, so that it
// shows as one.
std::string utf8Text(std::string_view shiftJis);
