#include "platform/windows/command_line_words.hpp"

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// The program's name from line[i] on; i moves past it.
std::u16string programName(std::u16string_view line, std::size_t& i) {
    std::u16string name;
    for (bool quoted = false; i < line.size() && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == u'"') {
            quoted = !quoted;
        } else {
            name += line[i];
        }
    }
    return name;
}

// A run of backslashes from line[i] on, with the quote that may follow it;
// i moves past both.
void appendBackslashes(std::u16string_view line, std::size_t& i, std::u16string& word, bool& quoted) {
    std::size_t count = 0;
    while (i < line.size() && line[i] == u'\\') ++count, ++i;
    if (i >= line.size() || line[i] != u'"') {
        word.append(count, u'\\');
        return;
    }
    word.append(count / 2, u'\\');
    if (count % 2 == 1) {
        word += u'"';
    } else {
        quoted = !quoted;
    }
    ++i;
}

// One argument from line[i] on, which is no blank; i moves past it.
std::u16string argument(std::u16string_view line, std::size_t& i) {
    std::u16string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !isBlank(line[i]))) {
        if (line[i] == u'\\') {
            appendBackslashes(line, i, word, quoted);
        } else if (line[i] != u'"') {
            word += line[i++];
        } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
            word += u'"'; // two quotes inside a quoted part
            i += 2;
        } else {
            quoted = !quoted;
            ++i;
        }
    }
    return word;
}

} // namespace

std::vector<std::u16string> splitCommandLine(std::u16string_view line) {
    std::size_t i = 0;
    std::vector<std::u16string> words{programName(line, i)};
    for (;;) {
        while (i < line.size() && isBlank(line[i])) ++i;
        if (i >= line.size()) break;
        words.push_back(argument(line, i));
    }
    return words;
}
