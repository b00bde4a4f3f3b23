#pragma once

#include <string>
#include <string_view>

// The bytes of a console text as a file or a pipe receives them on Windows,
// where standard output is a text stream: every line feed written as a
// carriage return and a line feed, every other byte as it is.
std::string crlfText(std::string_view text);
