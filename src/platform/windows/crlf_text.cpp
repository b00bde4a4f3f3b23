/*
 * Puts \r before every \n, so \r\n itself becomes \r\r\n.
 */
#include "platform/windows/crlf_text.hpp"

std::string crlfText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
