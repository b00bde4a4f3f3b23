/*
 * Converts between UTF-16 and 8-bit strings in both directions, one code point at a time. Going
 * narrow, surrogate pairs are joined before encoding and a lone surrogate is passed on as it is.
 * Going wide, each decoded code point becomes one unit or a pair. Neither direction reports an
 * error: malformed bytes turn into U+FFFD.
 */
#include "platform/windows/wide_text.hpp"

#include <cstdint>

#include "text/append_utf8.hpp"

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void appendWide(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // For U+1F600 this leaves 0xF600: the top ten bits 0x3D give 0xD83D, the low ten 0x200
        // give 0xDE00.
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// The code point of the sequence at text[i], which is at most four bytes
// long; i moves past it. A byte that starts no valid sequence stands for
// itself as U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<std::uint8_t>(text[i++]);
    if (lead < 0x80) return lead;
    int trailing = 0;
    char32_t c = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        trailing = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        trailing = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        trailing = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return REPLACEMENT_CHARACTER;
    }
    std::size_t j = i;
    for (int k = 0; k < trailing; ++k, ++j) {
        // Returning before i takes over j skips the lead byte alone, so the bytes after it are
        // decoded afresh.
        if (j >= text.size() || (static_cast<std::uint8_t>(text[j]) & 0xC0) != 0x80) return REPLACEMENT_CHARACTER;
        c = (c << 6) | (static_cast<std::uint8_t>(text[j]) & 0x3F);
    }
    // Rejects overlong forms, such as C0 80 for zero. Surrogate values must pass, or lone
    // surrogates would not survive the round trip.
    if (c < least || c > 0x10FFFF) return REPLACEMENT_CHARACTER;
    i = j;
    return c;
}

} // namespace

std::string narrowFromWide(std::u16string_view wide) {
    std::string out;
    // Three bytes per unit is the most needed, since a pair takes four for two units.
    out.reserve(wide.size() * 3);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const char32_t u = wide[i];
        if (isHighSurrogate(u) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (wide[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::u16string wideFromNarrow(std::string_view narrow) {
    std::u16string out;
    out.reserve(narrow.size());
    for (std::size_t i = 0; i < narrow.size();) appendWide(out, nextCodePoint(narrow, i));
    return out;
}
