// The command line as a user types it: the usage screen, the two file names,
// the options in any place and spelling, the window option with its window
// line and its two errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

TEST(ExpectedTexts, UseTheShiftJisBytesTheUsageScreenNames) {
    // Guards the test's own conversion: the tildes of line 9 are 0x81 0x60
    // and the space between the two words of line 4 is 0x81 0x40.
    const Bytes usage = text::usageScreen();
    // The line is spelled out here instead of being cut from usage, so the two searches below test
    // what sjis makes of the tilde itself.
    const Bytes line9 = sjis("Sフアイルの空間0～FFFFFFFFHより18000H～2FFFFHをバイナリに変換\n");
    // The literal is split after \x60 because a hex escape takes in every hex digit that follows
    // it, and the F that comes next would become part of the escape.
    EXPECT_NE(line9.find("0\x81\x60"
                         "FFFFFFFFH"),
              Bytes::npos)
        << escaped(line9);
    // Split for the same reason: the 2 of 2FFFFH is a hex digit too.
    EXPECT_NE(line9.find("H\x81\x60"
                         "2FFFFH"),
              Bytes::npos)
        << escaped(line9);
    EXPECT_NE(usage.find("\x93\xFC\x97\xCD\x83\x74\x83\x41\x83\x43\x83\x8B\x81\x40"), Bytes::npos) << escaped(usage);
    // A Shift_JIS trail byte is never below 0x40, so each 0x0A counted here is a real line end and
    // not half of a character.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 9);
    EXPECT_EQ(usage.substr(0, 2), "\x82\x72"); // full-width S
}

// ---------------------------------------------------------------------------
// The usage screen

struct UsageCase {
    // Becomes the last part of the generated test name, so it must be unique within the suite and
    // hold only letters, digits and underscores, as GoogleTest requires. The same holds for the
    // other case structs below.
    const char* name;
    std::vector<std::string> arguments;
    Bytes printedBefore; // window lines of /ROM= options met before
};

// Runs that collect fewer than two file names. With a single argument no window line is expected
// even for /ROM=; with two or more, each window option met prints its line before the usage
// screen.
class UsageScreen : public ::testing::TestWithParam<UsageCase> {};

// The folder holds two good record files and the input offers a y, so a run that wrongly went on
// to convert or to ask a question would have what it needs to do so, and would show in the output,
// the status or the folder.
TEST_P(UsageScreen, IsPrintedWholeAndEndsWithStatusOneTouchingNoFile) {
    TempFolder folder;
    folder.write("a.mot", GOOD_RECORD);
    folder.write("b.mot", GOOD_RECORD);
    // Taken after the two writes and before the run, so that any difference found later comes from
    // the program.
    const auto before = folderEntries(folder);

    ProcessResult result = folder.run(GetParam().arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, GetParam().printedBefore + text::usageScreen()));
    EXPECT_EQ(folderEntries(folder), before);
    // Of the two files only a.mot is ever named in the arguments, so its bytes are compared as
    // well.
    EXPECT_EQ(folder.read("a.mot"), GOOD_RECORD);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TooFewNames, UsageScreen,
    ::testing::Values(
        UsageCase{"NoArgument", {}, ""},
        UsageCase{"OneName", {"a.mot"}, ""},
        // Fewer than two arguments: the usage screen at once, no window line.
        UsageCase{"OnlyAWindowOption", {"/ROM=0,FFFF"}, ""},
        UsageCase{"OneNameAndAnOption", {"a.mot", "/O"}, ""},
        UsageCase{"OnlyOptions", {"/C", "/O"}, ""},
        UsageCase{"OnlyOptionsWithWindow", {"/C", "/ROM=0,FFFF", "/O"},
                  text::windowLine(0, 0xFFFF, 0x10000)},
        UsageCase{"WindowThenOneName", {"/ROM=0,FFFF", "a.mot"},
                  text::windowLine(0, 0xFFFF, 0x10000)},
        UsageCase{"OneNameThenTwoWindows", {"a.mot", "/ROM=0,1F", "/ROM=100,1FF"},
                  text::windowLine(0, 0x1F, 0x20) + text::windowLine(0x100, 0x1FF, 0x100)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// File names

TEST(FileNames, AThirdAndFourthNameAreIgnoredAndTheRunGoesOn) {
    // The first two names are the input and the output. The surplus ones must neither replace them
    // nor raise an error, nor be created as files.
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);

    ProcessResult result = folder.run({"in.mot", "out.bin", "c.bin", "d.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), GOOD_IMAGE));
    EXPECT_FALSE(folder.has("c.bin"));
    EXPECT_FALSE(folder.has("d.bin"));
}

// The first argument of each case starts with a slash yet is expected to count as a name. expected
// is the whole console output, an error about that path.
struct NameCase {
    const char* name;
    std::vector<std::string> arguments;
    Bytes expected;
};

class ArgumentsThatAreNames : public ::testing::TestWithParam<NameCase> {};

// Since the slash argument takes the place of the input, the next name moves up to be the output:
// with /X in.mot out.bin the output is in.mot, and out.bin is a surplus third name.
TEST_P(ArgumentsThatAreNames, BecomeTheInputPath) {
    // The cases with /X expect a missing input, which a real /X in the root folder would spoil.
    // The check runs for every case of the suite, so the ones without /X are skipped then too.
    if (fs::exists("/X")) {
        GTEST_SKIP() << "this machine has a file /X";
    }
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);

    // In the two /X cases the output path is in.mot, which exists. The expected text has no
    // overwrite question, so the input must be found missing before the output is looked at; the y
    // would let a wrong order destroy the file.
    ProcessResult result = folder.run(GetParam().arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, GetParam().expected));
    EXPECT_EQ(folder.read("in.mot"), GOOD_RECORD);
    EXPECT_FALSE(folder.has("out.bin"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    SlashRules, ArgumentsThatAreNames,
    ::testing::Values(
        // /X is no option: it is the input path, in.mot the output path.
        NameCase{"UnknownOptionLetter", {"/X", "in.mot"}, text::inputMissing()},
        NameCase{"UnknownOptionLetterBeforeTwoNames", {"/X", "in.mot", "out.bin"},
                 text::inputMissing()},
        // A lone slash is the root folder, which opens but cannot be read.
        NameCase{"LoneSlash", {"/", "out.bin"}, text::inputUnreadable()},
        NameCase{"SixteenSlashesBeforeC", {"////////////////C", "out.bin"}, text::inputMissing()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------
// Option letters and where they stand

struct FlagCase {
    const char* name;
    // Up to fifteen slashes before the letter still make an option, and sixteen do not. The letter
    // counts in either case, and the text after it is ignored, so /Cxyz works as /C does.
    std::string argument;
    // Only the first letter decides: /C/O sets this flag alone, and /O/C sets the other alone.
    bool setsChecksumRule;
    bool setsNoQuestion;
};

// One argument and the flags it should set. Both may be false, for arguments that are no option at
// all.
class OptionSpelling : public ::testing::TestWithParam<FlagCase> {};

// Each flag is told by a run of its own in a fresh folder, since neither can be seen directly.
// Both runs happen for every case, so an argument that sets the wrong flag, or one too many,
// fails.
TEST_P(OptionSpelling, SetsExactlyTheFlagsItNames) {
    const FlagCase& flags = GetParam();
    {
        // A record whose checksum holds only under /C tells the checksum flag.
        TempFolder folder;
        folder.write("in.mot", TWOS_COMPLEMENT_RECORD);
        // The argument stands behind both names, so one that is no option is just a surplus third
        // name, and the run goes on without it. No out.bin exists yet, so the overwrite flag
        // cannot affect this run.
        ProcessResult result = folder.run({"in.mot", "out.bin", flags.argument});
        if (flags.setsChecksumRule) {
            EXPECT_TRUE(endedWith(result, 0, text::completed())) << "checksum rule";
        } else {
            // The plain complement 0xFCBF belongs to a sum of 0x0340. Its low byte 0xBF differs
            // from the stated 0xC0, while the two's complement 0xFCC0 matches it.
            EXPECT_TRUE(endedWith(result, 1, text::checksumError(0xFCBF, 0x00C0))) << "checksum rule";
        }
    }
    {
        // An existing output and a standard input that yields no key tell
        // the overwrite flag.
        TempFolder folder;
        // An empty input has no record that could fail, which leaves the overwrite question as the
        // only thing that can stop this run.
        folder.write("in.mot", "");
        folder.write("out.bin", OLD_IMAGE);
        ProcessResult result = folder.run({"in.mot", "out.bin", flags.argument});
        if (flags.setsNoQuestion) {
            EXPECT_TRUE(endedWith(result, 0, text::completed())) << "overwrite question";
            // With no record to place, the image is fill alone, 0x20000 bytes long, the size of
            // the window when no /ROM= is given.
            EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x20000)));
        } else {
            // The question is still printed, and getting no key counts as a refusal: status 1 and
            // the old file kept.
            EXPECT_TRUE(endedWith(result, 1, text::overwriteQuestion() + text::declined())) << "overwrite question";
            EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Letters, OptionSpelling,
    ::testing::Values(FlagCase{"UpperC", "/C", true, false},
                      FlagCase{"LowerC", "/c", true, false},
                      FlagCase{"DoubleSlashC", "//C", true, false},
                      FlagCase{"CWithTrailingText", "/Cxyz", true, false},
                      FlagCase{"CThenO", "/C/O", true, false},
                      FlagCase{"UpperO", "/O", false, true},
                      FlagCase{"LowerO", "/o", false, true},
                      FlagCase{"DoubleSlashO", "//O", false, true},
                      FlagCase{"OWithTrailingText", "/Oops", false, true},
                      FlagCase{"OThenC", "/O/C", false, true},
                      FlagCase{"FifteenSlashesC", std::string(15, '/') + "C", true, false},
                      FlagCase{"SixteenSlashesC", std::string(16, '/') + "C", false, false},
                      FlagCase{"FifteenSlashesO", std::string(15, '/') + "O", false, true},
                      FlagCase{"SixteenSlashesO", std::string(16, '/') + "O", false, false},
                      FlagCase{"UnknownLetter", "/X", false, false},
                      FlagCase{"LoneSlash", "/", false, false},
                      FlagCase{"BlankAfterSlash", "/ C", false, false},
                      FlagCase{"NoSlash", "C", false, false},
                      FlagCase{"LooksLikeWindow", "/ROMx", false, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

class OptionPlacement : public ::testing::TestWithParam<std::vector<std::string>> {};

// Each order must let all three options take effect, and the setup makes the loss of any one
// visible: without /C the checksum fails, without /O the existing out.bin brings up the question,
// and without /ROM= the window line is missing.
TEST_P(OptionPlacement, OptionsCountBeforeBetweenAndAfterTheNames) {
    TempFolder folder;
    folder.write("in.mot", TWOS_COMPLEMENT_RECORD);
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = folder.run(GetParam());

    EXPECT_TRUE(endedWith(result, 0, text::windowLine(0x100, 0x1FF, 0x100) + text::completed()));
    // The data lands at offset 0 of a 0x100-byte image, as for a record that begins at the window
    // start 0x100.
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x100, {{0, hexBytes("DEADBEEF")}})));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Orders, OptionPlacement,
    ::testing::Values(
        std::vector<std::string>{"in.mot", "out.bin", "/ROM=100,1FF", "/C", "/O"},
        std::vector<std::string>{"/O", "/C", "/ROM=100,1FF", "in.mot", "out.bin"},
        std::vector<std::string>{"in.mot", "/C", "out.bin", "/ROM=100,1FF", "/O"},
        std::vector<std::string>{"/ROM=100,1FF", "in.mot", "/O", "out.bin", "/C"},
        std::vector<std::string>{"/c", "in.mot", "/o", "out.bin", "/rom=100,1ff"}));
// clang-format on

// ---------------------------------------------------------------------------
// The window option

enum class WindowOutcome { Accepted, AddressError, SizeError };

// The three numbers of one printed window line. size is end - start + 1 in 32 bits and may wrap:
// 0x10 to 0x1 gives 0xFFFFFFF2, and 0 to 0xFFFFFFFF gives 0.
struct WindowLine {
    std::uint32_t start, end, size;
};

// One or more /ROM= options and what they lead to. An option without a comma gets an end 0x1FFFF
// above its start, so 18000 ends at 0x37FFF; a comma with no number behind it leaves the end as it
// was, 0x1FFFF at first.
struct WindowCase {
    const char* name;
    std::vector<std::string> options;
    // One entry for each option, in the order given. The line is expected for refused windows too,
    // so it must be printed before the window is tested.
    std::vector<WindowLine> lines;
    // A start at or above the end is an address error whatever the size: /ROM=100,100 has size 1
    // and still counts as one. Otherwise sizes from 0x10 to 0xFFFFFF are accepted and all others
    // are size errors.
    WindowOutcome outcome;
};

class WindowOption : public ::testing::TestWithParam<WindowCase> {};

// The numbers are read as signed 32-bit values that stop at their limits: 123456789 becomes
// 0x7FFFFFFF, and -1 becomes 0xFFFFFFFF. Adding 0x1FFFF to that start wraps the end to 0x1FFFE,
// below the start, hence the address error of that case.
TEST_P(WindowOption, PrintsItsWindowLineAndAcceptsOrRefusesTheWindow) {
    const WindowCase& window = GetParam();
    TempFolder folder;
    // With an empty input the image depends on the window alone, so its length shows which window
    // was used.
    folder.write("in.mot", "");
    // The names come first and the options last; windows that stand before the names are covered
    // by WindowErrorEndsTheScan.
    std::vector<std::string> arguments{"in.mot", "out.bin"};
    arguments.insert(arguments.end(), window.options.begin(), window.options.end());

    ProcessResult result = folder.run(arguments);

    Bytes expected;
    for (const WindowLine& line : window.lines) {
        expected += text::windowLine(line.start, line.end, line.size);
    }
    switch (window.outcome) {
    case WindowOutcome::Accepted:
        EXPECT_TRUE(endedWith(result, 0, expected + text::completed()));
        // An assertion rather than an expectation, to end the case here instead of reading a file
        // that is not there.
        ASSERT_TRUE(folder.has("out.bin"));
        // The last option decides the window, so an accepted case needs at least one entry in
        // lines, and its last one gives the image size.
        EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(window.lines.back().size)));
        break;
    case WindowOutcome::AddressError:
        EXPECT_TRUE(endedWith(result, 1, expected + text::addressSetError()));
        // The window is refused before any output is created, so not even an empty file may be
        // left behind.
        EXPECT_FALSE(folder.has("out.bin"));
        break;
    case WindowOutcome::SizeError:
        EXPECT_TRUE(endedWith(result, 1, expected + text::romSizeError()));
        EXPECT_FALSE(folder.has("out.bin"));
        break;
    }
}

using enum WindowOutcome;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowOption,
    ::testing::Values(
        WindowCase{"StartAndEnd", {"/ROM=18000,2FFFF"}, {{0x18000, 0x2FFFF, 0x18000}}, Accepted},
        WindowCase{"StartOnly", {"/ROM=18000"}, {{0x18000, 0x37FFF, 0x20000}}, Accepted},
        WindowCase{"DashSeparator", {"/ROM=18000-2FFFF"}, {{0x18000, 0x37FFF, 0x20000}}, Accepted},
        WindowCase{"BlankSeparator", {"/ROM=18000 2FFFF"}, {{0x18000, 0x37FFF, 0x20000}}, Accepted},
        WindowCase{"StartEqualsEnd", {"/ROM=100,100"}, {{0x100, 0x100, 1}}, AddressError},
        WindowCase{"StartAboveEnd", {"/ROM=10,1"}, {{0x10, 0x1, 0xFFFFFFF2}}, AddressError},
        WindowCase{"FifteenBytes", {"/ROM=0,E"}, {{0, 0xE, 0xF}}, SizeError},
        WindowCase{"SixteenBytes", {"/ROM=0,F"}, {{0, 0xF, 0x10}}, Accepted},
        WindowCase{"LargestSize", {"/ROM=0,FFFFFE"}, {{0, 0xFFFFFE, 0xFFFFFF}}, Accepted},
        WindowCase{"SixteenMebibytes", {"/ROM=0,FFFFFF"}, {{0, 0xFFFFFF, 0x1000000}}, SizeError},
        WindowCase{"WholeSpaceWrapsToZero", {"/ROM=0,FFFFFFFF"}, {{0, 0xFFFFFFFF, 0}}, SizeError},
        WindowCase{"LowerCase", {"/rom=0,ffff"}, {{0, 0xFFFF, 0x10000}}, Accepted},
        WindowCase{"MixedCase", {"/Rom=0,fFfF"}, {{0, 0xFFFF, 0x10000}}, Accepted},
        WindowCase{"NoStart", {"/ROM=,FFFF"}, {{0, 0x1FFFF, 0x20000}}, Accepted},
        WindowCase{"NothingAfterTheEqualsSign", {"/ROM="}, {{0, 0x1FFFF, 0x20000}}, Accepted},
        WindowCase{"CommaWithoutEnd", {"/ROM=18000,"}, {{0x18000, 0x1FFFF, 0x8000}}, Accepted},
        WindowCase{"HexPrefixes", {"/ROM=0x18000,0x2FFFF"}, {{0x18000, 0x2FFFF, 0x18000}}, Accepted},
        WindowCase{"UpperHexPrefixes", {"/ROM=0X18000,0X2FFFF"}, {{0x18000, 0x2FFFF, 0x18000}},
                   Accepted},
        WindowCase{"BlankAfterComma", {"/ROM=18000, 2FFFF"}, {{0x18000, 0x2FFFF, 0x18000}}, Accepted},
        WindowCase{"BlanksBeforeNumbers", {"/ROM= 18000, 2FFFF"}, {{0x18000, 0x2FFFF, 0x18000}},
                   Accepted},
        WindowCase{"PlusSigns", {"/ROM=+18000,+2FFFF"}, {{0x18000, 0x2FFFF, 0x18000}}, Accepted},
        WindowCase{"LeadingZeros", {"/ROM=000000018000,2FFFF"}, {{0x18000, 0x2FFFF, 0x18000}},
                   Accepted},
        WindowCase{"OverflowingStart", {"/ROM=123456789,FFFF"}, {{0x7FFFFFFF, 0xFFFF, 0x80010001}},
                   AddressError},
        WindowCase{"OverflowingNineFs", {"/ROM=FFFFFFFFF,0"}, {{0x7FFFFFFF, 0, 0x80000002}},
                   AddressError},
        WindowCase{"OverflowingNegativeStart", {"/ROM=-123456789,0"},
                   {{0x80000000, 0, 0x80000001}}, AddressError},
        // The digit behind the one that overflowed becomes the separator.
        WindowCase{"OverflowLeavesSeparator", {"/ROM=1234567890,FFFF"},
                   {{0x7FFFFFFF, 0x8001FFFE, 0x20000}}, Accepted},
        WindowCase{"MinusOne", {"/ROM=-1"}, {{0xFFFFFFFF, 0x1FFFE, 0x20000}}, AddressError},
        WindowCase{"NegativeNumbersAtTheTop", {"/ROM=-10,-1"}, {{0xFFFFFFF0, 0xFFFFFFFF, 0x10}},
                   Accepted},
        WindowCase{"TopSixteenBytes", {"/ROM=FFFFFFF0,FFFFFFFF"}, {{0xFFFFFFF0, 0xFFFFFFFF, 0x10}},
                   Accepted},
        WindowCase{"LaterWindowStands", {"/ROM=0,FFFF", "/ROM=18000"},
                   {{0, 0xFFFF, 0x10000}, {0x18000, 0x37FFF, 0x20000}}, Accepted},
        // The second option has a comma but no end: the end of the first stays.
        WindowCase{"LaterWindowKeepsEarlierEnd", {"/ROM=0,FFFF", "/ROM=18000,"},
                   {{0, 0xFFFF, 0x10000}, {0x18000, 0xFFFF, 0xFFFF8000}}, AddressError},
        // The second option reads no start: the start of the first stays.
        WindowCase{"LaterWindowKeepsEarlierStart", {"/ROM=100,1FF", "/ROM=,FFFF"},
                   {{0x100, 0x1FF, 0x100}, {0x100, 0x200FF, 0x20000}}, Accepted}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct WindowErrorCase {
    // A bad window among other arguments. expected ends with the error text, after the lines of
    // the windows read up to and including the bad one.
    const char* name;
    std::vector<std::string> arguments;
    Bytes expected;
};

class WindowErrorEndsTheScan : public ::testing::TestWithParam<WindowErrorCase> {};

// The first bad window ends the run. In SecondWindowNotRead the good /ROM=0,FFFF behind the bad
// one neither prints a line nor repairs the error, and with BeforeAnyName the error comes in place
// of the usage screen.
TEST_P(WindowErrorEndsTheScan, LaterArgumentsAreNotLookedAt) {
    TempFolder folder;
    folder.write("in.mot", GOOD_RECORD);
    // An existing output and the y given below mean that a run which went on past the error could
    // overwrite it, which the comparison with OLD_IMAGE would show.
    folder.write("out.bin", OLD_IMAGE);

    ProcessResult result = folder.run(GetParam().arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, GetParam().expected));
    EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
    EXPECT_EQ(folder.read("in.mot"), GOOD_RECORD);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Errors, WindowErrorEndsTheScan,
    ::testing::Values(
        WindowErrorCase{"SecondWindowNotRead",
                        {"in.mot", "out.bin", "/ROM=100,100", "/ROM=0,FFFF"},
                        text::windowLine(0x100, 0x100, 1) + text::addressSetError()},
        // The names after the bad window are never collected: no usage screen.
        WindowErrorCase{"BeforeAnyName",
                        {"/ROM=0,E", "in.mot"},
                        text::windowLine(0, 0xE, 0xF) + text::romSizeError()},
        WindowErrorCase{"BeforeTheNames",
                        {"/ROM=10,1", "in.mot", "out.bin"},
                        text::windowLine(0x10, 1, 0xFFFFFFF2) + text::addressSetError()},
        WindowErrorCase{"AfterAGoodWindow",
                        {"in.mot", "/ROM=0,FFFF", "out.bin", "/ROM=0,FFFFFF", "/O"},
                        text::windowLine(0, 0xFFFF, 0x10000) +
                            text::windowLine(0, 0xFFFFFF, 0x1000000) + text::romSizeError()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
} // namespace e2e
