/*
 * Checks which paths isConsoleDeviceName takes for the console, using a table of names that must
 * match and near misses that must not. Only the text of the path is passed in, so the rows need no
 * real device or file.
 */
#include "platform/windows/console_device_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    const char* name;
    // The bare names match in either case, also behind a device prefix. The name must be all that
    // follows the prefix: \\?\CON matches, but \\?\C:\fw\CON has a folder before it and does not.
    std::u16string path;
    bool console;
};

// Keeps failure messages to the row's name instead of a dump of the structure.
void PrintTo(const NameCase& row, std::ostream* os) { *os << row.name; }

class ConsoleDeviceName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ConsoleDeviceName, IsToldByTheNameAlone) { EXPECT_EQ(isConsoleDeviceName(GetParam().path), GetParam().console); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Names, ConsoleDeviceName,
    ::testing::Values(NameCase{"Con", u"CON", true}, NameCase{"LowerCon", u"con", true},
                      NameCase{"ConOut", u"CONOUT$", true}, NameCase{"MixedConIn", u"ConIn$", true},
                      NameCase{"DeviceCon", u"\\\\.\\CON", true}, NameCase{"DeviceConOut", u"\\\\.\\conout$", true},
                      NameCase{"LiteralDeviceCon", u"\\\\?\\CON", true},
                      // Files, and devices that are no console.
                      NameCase{"Nul", u"\\\\.\\NUL", false}, NameCase{"SerialPort", u"\\\\.\\COM1", false},
                      NameCase{"FileNamedConInAFolder", u"\\\\?\\C:\\fw\\CON", false},
                      NameCase{"ConWithExtension", u"CON.bin", false}, NameCase{"Console", u"CONSOLE", false},
                      NameCase{"ConOutWithoutDollar", u"CONOUT", false}, NameCase{"Empty", u"", false},
                      NameCase{"DevicePrefixAlone", u"\\\\.\\", false},
                      // A full-width letter is not folded.
                      NameCase{"FullWidthC", u"\uFF23ON", false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
