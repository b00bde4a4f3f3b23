#pragma once

#include <string>

// A file name of the program, as its arguments hold it, in the UTF-16 that
// the wide file calls take (see wide_text.hpp).
std::wstring wideName(const char* name);
