// The run around the decoder: the 0xFF image of the window, the missing
// input, how the input is cut into lines (pieces of 255 characters, LF,
// CRLF and CR-only line ends, a last line without a line end), and what a
// run that fails on a record leaves behind.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "run_fixtures.hpp"
#include "srecord_builder.hpp"

namespace e2e {
namespace {

using e2e::PrintTo;

namespace fs = std::filesystem;

struct EmptyInputCase {
    const char* name;
    std::vector<std::string> options;
    Bytes windowLine;
    std::size_t size;
};

class EmptyInput : public ::testing::TestWithParam<EmptyInputCase> {};

TEST_P(EmptyInput, GivesTheWindowFullOfFF) {
    TempFolder folder;
    folder.write("in.mot", "");
    std::vector<std::string> arguments{"in.mot", "out.bin"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());

    ProcessResult result = folder.run(arguments);

    EXPECT_TRUE(endedWith(result, 0, GetParam().windowLine + text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(GetParam().size)));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Windows, EmptyInput,
    ::testing::Values(
        EmptyInputCase{"DefaultWindowIs131072Bytes", {}, "", 131072},
        EmptyInputCase{"SixteenBytes", {"/ROM=0,F"}, text::windowLine(0, 0xF, 0x10), 16},
        EmptyInputCase{"TypicalRomWindow", {"/ROM=18000,2FFFF"},
                       text::windowLine(0x18000, 0x2FFFF, 0x18000), 0x18000}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(EmptyInput, AnInputOfOnlyIgnoredLinesAlsoGivesAPlainImage) {
    TempFolder folder;
    folder.write("in.mot", "S00600004844521B\nS9030000FC\n\x1A");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), ffImage(0x20000)));
}

// The input is refused before the output is looked at: an existing output,
// which "y" would replace, is left as it was, and /O creates none.
struct OutputThereCase {
    const char* name;
    bool outputThere;
    std::vector<std::string> options;
};

class MissingInput : public ::testing::TestWithParam<OutputThereCase> {};

TEST_P(MissingInput, IsReportedBeforeAnyQuestion) {
    TempFolder folder;
    if (GetParam().outputThere) folder.write("out.bin", OLD_IMAGE);
    std::vector<std::string> arguments{"missing.mot", "out.bin"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());

    ProcessResult result = folder.run(arguments, StandardInput::pipe("y"));

    EXPECT_TRUE(endedWith(result, 1, text::inputMissing()));
    if (GetParam().outputThere) {
        EXPECT_EQ(folder.read("out.bin"), OLD_IMAGE);
    } else {
        EXPECT_FALSE(folder.has("out.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, MissingInput,
                         ::testing::Values(OutputThereCase{"AnExistingOutputIsLeftAlone", true, {}},
                                           OutputThereCase{"NoOutputIsCreated", false, {"/O"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Lines longer than 255 characters reach the decoder in pieces of 255.

struct PieceCase {
    std::size_t firstPartLength; // characters before record B on the same line
    bool recordBDecoded;
};

class LongLine : public ::testing::TestWithParam<PieceCase> {};

TEST_P(LongLine, IsCutIntoPiecesOf255Characters) {
    const std::string recordA = srec::recordLine(1, 0x0100, "\x11\x22");
    const std::string recordB = srec::recordLine(1, 0x0200, "\x33\x44");
    std::string firstPart = recordA;
    firstPart.resize(GetParam().firstPartLength, 'x'); // trailing text is ignored
    TempFolder folder;
    folder.write("in.mot", firstPart + recordB + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    const Bytes expected = GetParam().recordBDecoded
                               ? ffImage(0x20000, {{0x100, hexBytes("1122")}, {0x200, hexBytes("3344")}})
                               : ffImage(0x20000, {{0x100, hexBytes("1122")}});
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), expected));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pieces, LongLine,
                         ::testing::Values(PieceCase{254, false}, PieceCase{255, true},
                                           PieceCase{256, false}, PieceCase{509, false},
                                           PieceCase{510, true}, PieceCase{511, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.firstPartLength) + "CharactersBefore";
                         });
// clang-format on

TEST(LongLine, ALineOf254CharactersAndItsLineFeedIsOneLine) {
    // The next record begins a line of its own in every case.
    std::string first = srec::recordLine(1, 0x0100, "\x11\x22");
    first.resize(254, 'x');
    TempFolder folder;
    folder.write("in.mot", first + "\n" + srec::recordLine(1, 0x0200, "\x33\x44") + "\n");

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(
        sameBytes(folder.read("out.bin"), ffImage(0x20000, {{0x100, hexBytes("1122")}, {0x200, hexBytes("3344")}})));
}

// ---------------------------------------------------------------------------
// Line ends

// Sixteen records of eight bytes each, all S1/S2/S3 kinds, well over 255
// characters when put on one line.
std::vector<std::string> sampleRecords() {
    std::vector<std::string> records;
    for (int i = 0; i < 16; ++i) {
        std::string data;
        for (int j = 0; j < 8; ++j) {
            data.push_back(static_cast<char>(i * 16 + j));
        }
        records.push_back(srec::recordLine(1 + i % 3, 0x1000u * static_cast<std::uint32_t>(i) + 0x10, data));
    }
    return records;
}

Bytes sampleImage() {
    Bytes image = ffImage(0x20000);
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 8; ++j) {
            image[0x1000u * static_cast<unsigned>(i) + 0x10 + static_cast<unsigned>(j)] = static_cast<char>(i * 16 + j);
        }
    }
    return image;
}

std::string joined(const std::vector<std::string>& lines, const std::string& lineEnd, bool endLastLine = true) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || endLastLine) {
            text += lineEnd;
        }
    }
    return text;
}

struct LineEndCase {
    const char* name;
    std::string input;
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, EveryRecordIsConvertedWhateverEndsItsLine) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), sampleImage()));
}

std::string mixedLineEnds() {
    const char* ends[] = {"\n", "\r\n", "\r", "\r\n\r\n", "\n\n"};
    std::string text;
    auto records = sampleRecords();
    for (std::size_t i = 0; i < records.size(); ++i) {
        text += records[i] + ends[i % 5];
    }
    return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Styles, LineEnds,
    ::testing::Values(
        LineEndCase{"LineFeed", joined(sampleRecords(), "\n")},
        LineEndCase{"CarriageReturnLineFeed", joined(sampleRecords(), "\r\n")},
        LineEndCase{"CarriageReturnOnly", joined(sampleRecords(), "\r")},
        LineEndCase{"Mixed", mixedLineEnds()},
        LineEndCase{"LastLineWithoutLineEnd", joined(sampleRecords(), "\n", false)},
        LineEndCase{"CrlfLastLineWithoutLineEnd", joined(sampleRecords(), "\r\n", false)},
        LineEndCase{"CrOnlyLastLineWithoutLineEnd", joined(sampleRecords(), "\r", false)},
        LineEndCase{"EndOfFileCharacterAfterLastLine", joined(sampleRecords(), "\r\n") + "\x1A"},
        LineEndCase{"WithHeaderAndEndRecords",
                    "S00600004844521B\r\n" + joined(sampleRecords(), "\r\n") + "S9030000FC\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(LineEnds, TextAfterTheChecksumIsIgnoredZeroBytesIncluded) {
    TempFolder folder;
    const char input[] = "S1070100DEADBEEFBF\0\0 trailing text\t!\nS1050200CAFE30  ; comment\n";
    folder.write("in.mot", std::string(input, sizeof input - 1));

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    EXPECT_TRUE(sameBytes(folder.read("out.bin"),
                          ffImage(0x20000, {{0x100, hexBytes("DEADBEEF")}, {0x200, hexBytes("CAFE")}})));
}

// ---------------------------------------------------------------------------
// A failed run removes the output it created, and leaves one that was there
// as it was.

struct FailedRunCase {
    const char* name;
    std::string input;
    Bytes console; // after the question, where one is asked
};

class FailedRun : public ::testing::TestWithParam<FailedRunCase> {};

TEST_P(FailedRun, LeavesNoOutputBehind) {
    TempFolder folder;
    folder.write("in.mot", GetParam().input);

    ProcessResult result = folder.run({"in.mot", "out.bin"});

    EXPECT_TRUE(endedWith(result, 1, GetParam().console));
    EXPECT_EQ(folderEntries(folder), std::set<std::string>{"in.mot"});
}

// Every bad record below is a record at 0x100 with four data bytes
// DE AD BE EF, after a good record at 0x200.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Errors, FailedRun,
    ::testing::Values(
        FailedRunCase{"ChecksumError", "S1050200CAFE30\nS1070100DEADBEEF00\n",
                      text::checksumError(0xFCBF, 0x0000)},
        FailedRunCase{"ChecksumUnderTheOtherRule", "S1050200CAFE30\nS1070100DEADBEEFC0\n",
                      text::checksumError(0xFCBF, 0x00C0)},
        FailedRunCase{"DigitsStopBeforeTheCount", "S1050200CAFE30\nS1070100DEADBE\n",
                      text::checksumError(0xFDAE, 0xFFFF)},
        // A blank ends the data; the two characters behind it are the right
        // checksum for the two bytes read.
        FailedRunCase{"DataCutShortButChecksumMatches", "S1050200CAFE30\nS1070100DEAD 6C\n",
                      text::lineSizeError(2)},
        FailedRunCase{"SizeError", "S1050200CAFE30\nS1030100FB\n", text::lineSizeError(0)},
        FailedRunCase{"SizeErrorTooLong", "S1050200CAFE30\nS1440100DEADBEEF\n",
                      text::lineSizeError(65)}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A run that ends before its image is complete, after the question or /O.
struct FailureCase {
    const char* name;
    const char* input; // in.mot, short.mot or FAILING_INPUT
    Bytes answer;      // standard input; empty: /O
    Bytes console;
};

// A good record, then one with a bad checksum (in.mot) or with no data
// (short.mot).
const std::string BAD_RECORDS = "S1050200CAFE30\nS1070100DEADBEEF00\n";
const std::string TOO_SHORT_RECORDS = "S1050200CAFE30\nS1030100FB\n";

class ExistingOutputOfAFailedRun : public ::testing::TestWithParam<std::tuple<ExistingOutput, FailureCase>> {};

TEST_P(ExistingOutputOfAFailedRun, StaysByteForByteAsItWas) {
    const auto& [kind, failure] = GetParam();
    if (std::string(failure.input) == FAILING_INPUT && !fs::exists(FAILING_INPUT)) {
        GTEST_SKIP() << "no " << FAILING_INPUT;
    }
    TempFolder folder;
    folder.write("in.mot", BAD_RECORDS);
    folder.write("short.mot", TOO_SHORT_RECORDS);
    makeExistingOutput(folder, kind);
    std::vector<std::string> arguments{failure.input, "out.bin"};
    if (failure.answer.empty()) arguments.push_back("/O");

    ProcessResult result = folder.run(arguments, StandardInput::pipe(failure.answer));

    EXPECT_TRUE(endedWith(result, 1, failure.console)) << describeEnd(result);
    EXPECT_TRUE(keptAsItWas(folder, kind));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, ExistingOutputOfAFailedRun,
    ::testing::Combine(
        ::testing::Values(ExistingOutput::Plain, ExistingOutput::SymbolicLink, ExistingOutput::HardLink),
        ::testing::Values(
            FailureCase{"ChecksumErrorAfterYes", "in.mot", "y",
                        text::overwriteQuestion() + text::checksumError(0xFCBF, 0x0000)},
            FailureCase{"ChecksumErrorWithSlashO", "in.mot", "", text::checksumError(0xFCBF, 0x0000)},
            FailureCase{"SizeErrorAfterYes", "short.mot", "y", text::overwriteQuestion() + text::lineSizeError(0)},
            FailureCase{"SizeErrorWithSlashO", "short.mot", "", text::lineSizeError(0)},
            FailureCase{"ReadErrorAfterYes", FAILING_INPUT, "y", text::overwriteQuestion() + text::inputUnreadable()},
            FailureCase{"ReadErrorWithSlashO", FAILING_INPUT, "", text::inputUnreadable()},
            FailureCase{"Declined", "in.mot", "n", text::overwriteQuestion() + text::declined()})),
    [](const auto& info) {
        return std::string(nameOf(std::get<0>(info.param))) + std::get<1>(info.param).name;
    });
// clang-format on

} // namespace
} // namespace e2e
