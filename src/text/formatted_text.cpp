#include "text/formatted_text.hpp"

#include <cstdio>

std::string formattedText(const char* format, std::va_list values) {
    std::va_list again;
    va_copy(again, values);
    // Every console text fits here; a longer one is formatted a second time.
    char buffer[512];
    const int length = std::vsnprintf(buffer, sizeof buffer, format, values);
    std::string text;
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        text.assign(buffer, static_cast<std::size_t>(length));
    } else if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.pop_back();
    }
    va_end(again);
    return text;
}
