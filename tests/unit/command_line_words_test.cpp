/*
 * Checks splitCommandLine against a table of UTF-16 command lines and the words each must give.
 * The rows cover blanks, quotes, backslashes before a quote, and characters outside ASCII. Each
 * row runs as a test of its own, named after the row.
 */
#include "platform/windows/command_line_words.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
    // Becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    std::u16string line;
    // The program name is the first word, and an empty line still gives one empty word.
    std::vector<std::u16string> words;
};

// GoogleTest finds this overload by argument type and shows the row's name in place of its raw
// contents.
void PrintTo(const SplitCase& row, std::ostream* os) { *os << row.name; }

class CommandLineWords : public ::testing::TestWithParam<SplitCase> {};

// Backslashes count specially only in front of a quote. Two give one backslash and the quote still
// opens or closes; three give one backslash and a literal quote. A doubled quote inside quotes
// gives one quote character.
TEST_P(CommandLineWords, SplitAsTheCRuntimeDoes) { EXPECT_EQ(splitCommandLine(GetParam().line), GetParam().words); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineWords,
    ::testing::Values(
        SplitCase{"ProgramAlone", u"hexflat.exe", {u"hexflat.exe"}}, SplitCase{"Empty", u"", {u""}},
        SplitCase{"BlanksBetweenWords", u"hexflat  in.mot\t out.bin   /O ", {u"hexflat", u"in.mot", u"out.bin", u"/O"}},
        SplitCase{"QuotedProgramKeepsBackslashes",
                  u"\"C:\\Program Files\\hexflat\\hexflat.exe\" a",
                  {u"C:\\Program Files\\hexflat\\hexflat.exe", u"a"}},
        SplitCase{"QuotedWordWithBlanks", u"p \"my rom.bin\" x", {u"p", u"my rom.bin", u"x"}},
        SplitCase{"QuotesInsideAWord", u"p a\"b c\"d", {u"p", u"ab cd"}},
        SplitCase{"EmptyQuotedWord", u"p \"\" x", {u"p", u"", u"x"}},
        SplitCase{"BackslashesNotBeforeAQuoteStay",
                  u"p C:\\roms\\\\a.bin \\\\server\\share",
                  {u"p", u"C:\\roms\\\\a.bin", u"\\\\server\\share"}},
        SplitCase{"EvenBackslashesBeforeAQuoteAreHalved", u"p \"C:\\roms\\\\\" x", {u"p", u"C:\\roms\\", u"x"}},
        SplitCase{"OddBackslashesGiveALiteralQuote", u"p a\\\"b \\\\\\\"c", {u"p", u"a\"b", u"\\\"c"}},
        SplitCase{"TwoQuotesInsideQuotesGiveOne", u"p \"a\"\"b\" c", {u"p", u"a\"b", u"c"}},
        SplitCase{"UnclosedQuoteRunsToTheEnd", u"p \"a b", {u"p", u"a b"}},
        SplitCase{"TrailingBackslashes", u"p a\\\\", {u"p", u"a\\\\"}},
        SplitCase{"EscapedQuoteEndsTheLine", u"p a\\\"", {u"p", u"a\""}},
        SplitCase{"EvenBackslashesThenAQuoteEndTheLine", u"p \"a b\\\\\"", {u"p", u"a b\\"}},
        SplitCase{
            "SlashOptionsAndDrive", u"p C:\\rom.mot /ROM=0,FFFF /c", {u"p", u"C:\\rom.mot", u"/ROM=0,FFFF", u"/c"}},
        SplitCase{
            "WideCharacters", u"p \u5909\u63db.mot \U0001F4BE.bin", {u"p", u"\u5909\u63db.mot", u"\U0001F4BE.bin"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
