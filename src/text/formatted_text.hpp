#pragma once

#include <cstdarg>
#include <string>

// The text that printf would write for the format and its values.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 0)))
#endif
std::string
formattedText(const char* format, std::va_list values);
