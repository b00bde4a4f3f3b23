/*
 * Walks Shift_JIS text once, copying ASCII bytes and turning each other byte or pair into one
 * character through shiftJisCharacter, or U+FFFD, which appendUtf8 then encodes.
 */
#include "text/utf8_text.hpp"

#include "text/append_utf8.hpp"
#include "text/shift_jis_character.hpp"

namespace {

constexpr char16_t REPLACEMENT_CHARACTER = u'\uFFFD';

// The first byte of a Shift_JIS double-byte character, and the range of its second.
bool isLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
bool isTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

} // namespace

std::string utf8Text(std::string_view shiftJis) {
    std::string out;
    // A known pair grows from two bytes to three; lone bad bytes grow more, and the string then
    // reallocates.
    out.reserve(shiftJis.size() * 3 / 2);
    for (std::size_t i = 0; i < shiftJis.size(); ++i) {
        const auto byte = static_cast<unsigned char>(shiftJis[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        char16_t character = REPLACEMENT_CHARACTER;
        if (isLeadByte(byte) && i + 1 < shiftJis.size() && isTrailByte(static_cast<unsigned char>(shiftJis[i + 1]))) {
            // The increment consumes the trail byte, so an unknown pair gives one U+FFFD, not two.
            const unsigned code = byte * 256U + static_cast<unsigned char>(shiftJis[++i]);
            if (const char16_t known = shiftJisCharacter(code); known != u'\0') character = known;
        }
        appendUtf8(out, character);
    }
    return out;
}
