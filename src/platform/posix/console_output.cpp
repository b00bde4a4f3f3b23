#include "platform/console_output.hpp"

#include <cstdarg>
#include <cstdio>

void printConsole(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    std::vprintf(format, values);
    va_end(values);
}
