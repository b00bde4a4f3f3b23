/*
 * Feeds argument lists to scanArguments and checks the outcome, the file names, the flags and the
 * windows that come back. A table covers how words are told apart as names or options. Separate
 * tests cover /ROM= windows, comparing the list of window lines with the window left in the
 * settings. All of them go through one helper that builds argv in the form main receives.
 */
#include "front/argument_scan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ArgumentScan scan(std::vector<std::string> args) {
    // The program name goes in before the pointers are taken, since an insertion moves the strings
    // and would leave earlier pointers stale.
    args.insert(args.begin(), "hexflat");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // The count leaves out the closing null: no user arguments give 1, two give 3.
    return scanArguments(static_cast<int>(args.size()), argv.data());
}

struct ScanCase {
    std::vector<std::string> args;
    ScanOutcome outcome;
    std::string input, output;
    // Compared for failed rows too: a.mot with /O ends as Usage yet has skipConfirm set, while a
    // /C after the bad /ROM=100,100 is not reached, so twos stays false.
    bool twos, skipConfirm;
};

class ArgumentScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ArgumentScanCases, SettlesNamesFlagsAndOutcome) {
    const ScanCase& c = GetParam();
    const ArgumentScan result = scan(c.args);
    EXPECT_EQ(result.outcome, c.outcome);
    // Rows with another outcome leave both names empty as filler, so the names are compared only
    // after a complete scan.
    if (c.outcome == ScanOutcome::Complete) {
        EXPECT_EQ(result.settings.inputPath, c.input);
        EXPECT_EQ(result.settings.outputPath, c.output);
    }
    EXPECT_EQ(result.settings.twosComplementChecksum, c.twos);
    EXPECT_EQ(result.settings.skipOverwriteConfirm, c.skipConfirm);
}

// The longest run of slashes the table still expects to work as an option prefix: with C after it
// the checksum flag is set, while one slash more turns the word into the output name.
const std::string FIFTEEN_SLASHES(15, '/');

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentScanCases,
    ::testing::Values(
        ScanCase{{}, ScanOutcome::Usage, "", "", false, false},
        ScanCase{{"a.mot"}, ScanOutcome::Usage, "", "", false, false},
        // Fewer than two arguments: nothing is scanned at all.
        ScanCase{{"/C"}, ScanOutcome::Usage, "", "", false, false},
        ScanCase{{"a.mot", "/O"}, ScanOutcome::Usage, "", "", false, true},
        ScanCase{{"a.mot", "b.bin"}, ScanOutcome::Complete, "a.mot", "b.bin", false, false},
        ScanCase{{"a.mot", "b.bin", "c.bin"}, ScanOutcome::Complete, "a.mot", "b.bin", false, false},
        ScanCase{{"/C", "a.mot", "/O", "b.bin"}, ScanOutcome::Complete, "a.mot", "b.bin", true, true},
        ScanCase{{"a.mot", "b.bin", "/c", "/o"}, ScanOutcome::Complete, "a.mot", "b.bin", true, true},
        ScanCase{{"a.mot", "b.bin", "/C/O"}, ScanOutcome::Complete, "a.mot", "b.bin", true, false},
        ScanCase{{"a.mot", "b.bin", "/Cxyz"}, ScanOutcome::Complete, "a.mot", "b.bin", true, false},
        ScanCase{{"a.mot", "b.bin", "//O"}, ScanOutcome::Complete, "a.mot", "b.bin", false, true},
        ScanCase{{"/X", "b.bin"}, ScanOutcome::Complete, "/X", "b.bin", false, false},
        ScanCase{{"/", "//"}, ScanOutcome::Complete, "/", "//", false, false},
        ScanCase{{"/ROMx", "b.bin"}, ScanOutcome::Complete, "/ROMx", "b.bin", false, false},
        ScanCase{{"x/C", "b.bin"}, ScanOutcome::Complete, "x/C", "b.bin", false, false},
        ScanCase{{"", "b.bin"}, ScanOutcome::Complete, "", "b.bin", false, false},
        ScanCase{{"a.mot", "b.bin", FIFTEEN_SLASHES + "C"}, ScanOutcome::Complete, "a.mot", "b.bin", true, false},
        ScanCase{{"a.mot", FIFTEEN_SLASHES + "/C"}, ScanOutcome::Complete, "a.mot", FIFTEEN_SLASHES + "/C", false, false},
        ScanCase{{"a.mot", "b.bin", "/ROM=100,100", "/C"}, ScanOutcome::AddressError, "", "", false, false},
        ScanCase{{"a.mot", "/ROM=0,E", "b.bin"}, ScanOutcome::SizeError, "", "", false, false}));
// clang-format on

TEST(ArgumentScan, PrintsAWindowLineForEveryRomOptionAndTheLastStands) {
    // The second option is in lower case and gives a start alone, so its end follows from the
    // default size: 18000 + 20000 - 1 = 37FFF, all in hexadecimal.
    const ArgumentScan result = scan({"/ROM=0,FFFF", "a.mot", "/rom=18000", "b.bin"});
    ASSERT_EQ(result.outcome, ScanOutcome::Complete);
    // An assertion that ends the test here, because the lines below index both entries.
    ASSERT_EQ(result.windowLines.size(), 2u);
    EXPECT_EQ(result.windowLines[0].end, 0xFFFFu);
    EXPECT_EQ(result.windowLines[1].start, 0x18000u);
    EXPECT_EQ(result.windowLines[1].end, 0x37FFFu);
    EXPECT_EQ(result.windowLines[1].size, 0x20000u);
    EXPECT_EQ(result.settings.window.start, 0x18000u);
    EXPECT_EQ(result.settings.window.size, 0x20000u);
}

TEST(ArgumentScan, AnInvalidWindowStopsTheScanAfterItsLine) {
    // Start and end are both included in the size, so 100,100 is a window of 1 byte. It is refused
    // but still gets its line, and the valid 0,1F after it adds none.
    const ArgumentScan result = scan({"/ROM=0,FFFF", "/ROM=100,100", "/ROM=0,1F", "a", "b"});
    EXPECT_EQ(result.outcome, ScanOutcome::AddressError);
    ASSERT_EQ(result.windowLines.size(), 2u);
    EXPECT_EQ(result.windowLines[1].start, 0x100u);
    EXPECT_EQ(result.windowLines[1].size, 1u);
}

TEST(ArgumentScan, WithoutRomOptionTheDefaultWindowStands) {
    const ArgumentScan result = scan({"a.mot", "b.bin"});
    EXPECT_TRUE(result.windowLines.empty());
    EXPECT_EQ(result.settings.window.start, 0u);
    EXPECT_EQ(result.settings.window.end, 0x1FFFFu);
    EXPECT_EQ(result.settings.window.size, DEFAULT_WINDOW_SIZE);
}

TEST(ArgumentScan, AWindowOptionIsNoFileName) {
    // Two arguments are enough for the scan to run, so the window line is recorded, but a single
    // name is left and the outcome is Usage.
    const ArgumentScan result = scan({"a.mot", "/ROM=18000,2FFFF"});
    EXPECT_EQ(result.outcome, ScanOutcome::Usage);
    EXPECT_EQ(result.windowLines.size(), 1u);
}

} // namespace
