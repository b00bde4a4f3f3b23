#include "text/shift_jis_character.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

struct CodeAndCharacter {
    std::uint16_t code;
    char16_t character;
};

// Every double-byte character that the console texts use, in the order of
// their codes. 0x8140 is the ideographic space. 0x8160 is U+FF5E, the
// full-width tilde of code page 932, which Windows shows too (JIS X 0208
// maps it to the wave dash U+301C instead).
// clang-format off
constexpr CodeAndCharacter TEXT_CHARACTERS[] = {
    // Punctuation, arrows and full-width letters and digits.
    {0x8140, u'\u3000'}, {0x8141, u'、'}, {0x8142, u'。'}, {0x8148, u'？'}, {0x815B, u'ー'}, {0x815E, u'／'},
    {0x8160, u'\uFF5E'}, {0x816A, u'）'}, {0x816D, u'［'}, {0x816E, u'］'}, {0x81A8, u'→'}, {0x8250, u'１'}, {0x8251, u'２'},
    {0x826D, u'Ｎ'}, {0x8272, u'Ｓ'}, {0x8278, u'Ｙ'},
    // Hiragana.
    {0x82A2, u'い'}, {0x82A9, u'か'}, {0x82AA, u'が'}, {0x82AB, u'き'}, {0x82B3, u'さ'}, {0x82B5, u'し'}, {0x82B6, u'じ'},
    {0x82B7, u'す'}, {0x82B9, u'せ'}, {0x82BD, u'た'}, {0x82C2, u'つ'}, {0x82C4, u'て'}, {0x82C5, u'で'}, {0x82C6, u'と'},
    {0x82C8, u'な'}, {0x82C9, u'に'}, {0x82CC, u'の'}, {0x82CD, u'は'}, {0x82D6, u'へ'}, {0x82DC, u'ま'}, {0x82DF, u'め'},
    {0x82E6, u'よ'}, {0x82E7, u'ら'}, {0x82E8, u'り'}, {0x82EA, u'れ'}, {0x82F0, u'を'}, {0x82F1, u'ん'},
    // Katakana.
    {0x8340, u'ァ'}, {0x8341, u'ア'}, {0x8343, u'イ'}, {0x8346, u'ェ'}, {0x8347, u'エ'}, {0x8348, u'ォ'}, {0x8349, u'オ'},
    {0x834E, u'ク'}, {0x834F, u'グ'}, {0x8354, u'サ'}, {0x8358, u'ス'}, {0x835E, u'タ'}, {0x8360, u'チ'}, {0x8362, u'ッ'},
    {0x8366, u'デ'}, {0x8367, u'ト'}, {0x8368, u'ド'}, {0x8369, u'ナ'}, {0x836F, u'バ'}, {0x8374, u'フ'}, {0x8376, u'プ'},
    {0x837D, u'マ'}, {0x8380, u'ム'}, {0x8381, u'メ'}, {0x8382, u'モ'}, {0x8389, u'ラ'}, {0x838A, u'リ'}, {0x838B, u'ル'}, {0x838C, u'レ'}, {0x838D, u'ロ'},
    // Kanji.
    {0x8989, u'演'}, {0x8A4A, u'開'}, {0x8A4F, u'外'}, {0x8A6D, u'確'}, {0x8AB7, u'換'}, {0x8AD4, u'間'}, {0x8BF3, u'空'},
    {0x8CA9, u'見'}, {0x8D58, u'更'}, {0x8DDD, u'在'}, {0x8DEC, u'作'}, {0x8E5A, u'算'}, {0x8E6E, u'始'}, {0x8E8B, u'視'},
    {0x8F49, u'終'}, {0x8F6F, u'出'}, {0x8F88, u'処'}, {0x8F91, u'書'}, {0x8FE3, u'上'}, {0x9094, u'数'}, {0x90AC, u'成'},
    {0x90D8, u'切'}, {0x91AB, u'足'}, {0x91B6, u'存'}, {0x9266, u'断'}, {0x9286, u'中'}, {0x93AF, u'同'}, {0x93C7, u'読'}, {0x93FC, u'入'},
    {0x9446, u'認'}, {0x95CF, u'変'}, {0x95E2, u'補'}, {0x96B3, u'無'}, {0x96BC, u'名'}, {0x9788, u'来'}, {0x979D, u'理'},
    {0x97B9, u'了'}, {0x97CD, u'力'}, {0x97E1, u'例'},
};
// clang-format on

} // namespace

char16_t shiftJisCharacter(unsigned code) {
    const auto* const found =
        std::lower_bound(std::begin(TEXT_CHARACTERS), std::end(TEXT_CHARACTERS), code,
                         [](const CodeAndCharacter& entry, unsigned wanted) { return entry.code < wanted; });
    return found != std::end(TEXT_CHARACTERS) && found->code == code ? found->character : u'\0';
}
