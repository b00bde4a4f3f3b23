#pragma once

#include <string_view>

// Whether the bytes read from a terminal so far are one whole key (true), or
// the start of a key whose next byte, when it comes at once, belongs to it
// (false). A key is a byte, a character of UTF-8, or an escape sequence: the
// arrow, function, Home and End keys (ESC [ ... final, ESC O ..., the Linux
// console's ESC [ [ A), or Alt with a key (ESC and that key). A sequence goes
// on up to its final byte, however many parameters come before it. An escape
// that nothing follows at once is the Escape key. `bytes` is never empty.
bool isWholeKey(std::string_view bytes);
