/*
 * Checks which encoding messages are written in, given the three locale variables and whether the
 * output is a terminal. Each table row becomes one test, which calls messageEncoding twice with
 * the same variables, once for each kind of output. The first variable that is set, in the order
 * LC_ALL, LC_CTYPE, LANG, decides alone. If it names neither UTF-8 nor Shift_JIS, or if none is
 * set, the kind of output chooses instead.
 */
#include "text/message_encoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr MessageEncoding SJIS = MessageEncoding::ShiftJis;
constexpr MessageEncoding UTF8 = MessageEncoding::Utf8;

struct LocaleCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    LocaleVariables locale; // LC_ALL, LC_CTYPE, LANG; empty: not set
    // Differs from elsewhere just in the rows where the locale settles nothing; a recognised
    // character set gives the same answer for both.
    MessageEncoding atTerminal;
    MessageEncoding elsewhere; // a file or a pipe
};

// GoogleTest finds this through the namespace of LocaleCase; without it a failure would show the
// row as raw bytes.
void PrintTo(const LocaleCase& row, std::ostream* os) { *os << row.name; }

class MessageEncodingOfLocale : public ::testing::TestWithParam<LocaleCase> {};

// With LC_ALL "C" and "ja_JP.UTF-8" in the other two, LC_ALL still decides although it names no
// set: UTF-8 at a terminal, Shift_JIS in a file.
TEST_P(MessageEncodingOfLocale, FollowsTheCharacterSetTheLocaleNames) {
    EXPECT_EQ(messageEncoding(GetParam().locale, true), GetParam().atTerminal);
    EXPECT_EQ(messageEncoding(GetParam().locale, false), GetParam().elsewhere);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Locales, MessageEncodingOfLocale,
    ::testing::Values(
        LocaleCase{"NoneSet",                 {"", "", ""},                         UTF8, SJIS},
        LocaleCase{"C",                       {"", "", "C"},                        UTF8, SJIS},
        LocaleCase{"Posix",                   {"POSIX", "", ""},                    UTF8, SJIS},
        LocaleCase{"LanguageAlone",           {"", "", "ja_JP"},                    UTF8, SJIS},
        LocaleCase{"ModifierWithoutSet",      {"", "", "ja_JP@cjknarrow"},          UTF8, SJIS},
        LocaleCase{"EmptyCharacterSet",       {"", "", "ja_JP."},                   UTF8, SJIS},
        LocaleCase{"OtherCharacterSet",       {"", "", "ja_JP.eucJP"},              UTF8, SJIS},
        LocaleCase{"LangUtf8",                {"", "", "ja_JP.UTF-8"},              UTF8, UTF8},
        LocaleCase{"LcCtypeUtf8",             {"", "C.UTF-8", ""},                  UTF8, UTF8},
        LocaleCase{"LcAllUtf8",               {"en_US.UTF-8", "", ""},              UTF8, UTF8},
        LocaleCase{"Utf8LowerWithoutDash",    {"", "", "C.utf8"},                   UTF8, UTF8},
        LocaleCase{"Utf8MixedCase",           {"", "", "de_DE.Utf-8"},              UTF8, UTF8},
        LocaleCase{"Utf8WithModifier",        {"", "", "sr_RS.UTF-8@latin"},        UTF8, UTF8},
        LocaleCase{"Sjis",                    {"", "", "ja_JP.SJIS"},               SJIS, SJIS},
        LocaleCase{"SjisLower",               {"", "", "ja_JP.sjis"},               SJIS, SJIS},
        LocaleCase{"ShiftJis",                {"", "ja_JP.Shift_JIS", ""},          SJIS, SJIS},
        LocaleCase{"ShiftJisUpperWithDash",   {"", "", "ja_JP.SHIFT-JIS"},          SJIS, SJIS},
        LocaleCase{"Cp932",                   {"ja_JP.CP932", "", ""},              SJIS, SJIS},
        LocaleCase{"Windows31J",              {"", "", "ja_JP.Windows-31J"},        SJIS, SJIS},
        LocaleCase{"Windows31JLower",         {"", "", "ja_JP.windows-31j"},        SJIS, SJIS},
        LocaleCase{"LcAllBeforeTheOthers",    {"ja_JP.SJIS", "C.UTF-8", "C.UTF-8"}, SJIS, SJIS},
        LocaleCase{"LcAllWithoutSetDecides",  {"C", "ja_JP.UTF-8", "ja_JP.UTF-8"},  UTF8, SJIS},
        LocaleCase{"LcCtypeBeforeLang",       {"", "ja_JP.UTF-8", "ja_JP.SJIS"},    UTF8, UTF8},
        LocaleCase{"LcCtypeWithoutSetDecides",{"", "POSIX", "ja_JP.UTF-8"},         UTF8, SJIS},
        LocaleCase{"UtfEightIsNotUtf16",      {"", "", "ja_JP.UTF-16"},             UTF8, SJIS}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
