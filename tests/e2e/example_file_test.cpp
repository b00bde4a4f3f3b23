// Whole files converted and compared with general tools that build the same
// image: the bundled example against srec_cat, and a generated file of many
// records of all three kinds against objcopy.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "expected_console.hpp"
#include "process_harness.hpp"
#include "run_expectations.hpp"
#include "srecord_builder.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The tool of that name on PATH, or an empty path.
fs::path findTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        std::error_code ignored;
        if (fs::is_regular_file(candidate, ignored) &&
            (fs::status(candidate, ignored).permissions() & fs::perms::owner_exec) != fs::perms::none) {
            return candidate;
        }
    }
    return {};
}

struct ExampleRun {
    ProcessResult result;
    Bytes reports; // the "Address Over!!" lines between window line and completion
    Bytes image;
};

// Converts examples/demo.mot in `folder` with its window; false when the
// project has no such example.
bool convertExample(const TempFolder& folder, ExampleRun& run) {
    const fs::path demo = examplesFolder() / "demo.mot";
    if (!fs::exists(demo)) {
        return false;
    }
    // Copied so that the folder's absolute path never meets the option rules.
    folder.write("demo.mot", readFileBytes(demo));
    run.result = folder.run({"demo.mot", "demo.bin", "/ROM=18000,2FFFF"});
    const Bytes head = text::windowLine(0x18000, 0x2FFFF, 0x18000);
    const Bytes tail = text::completed();
    const Bytes& out = run.result.out;
    if (out.size() >= head.size() + tail.size() && out.compare(0, head.size(), head) == 0 &&
        out.compare(out.size() - tail.size(), tail.size(), tail) == 0) {
        run.reports = out.substr(head.size(), out.size() - head.size() - tail.size());
    }
    if (folder.has("demo.bin")) {
        run.image = folder.read("demo.bin");
    }
    return true;
}

TEST(BundledExample, ConvertsIntoItsRomWindow) {
    TempFolder folder;
    ExampleRun run;
    if (!convertExample(folder, run)) {
        GTEST_SKIP() << "no examples/demo.mot";
    }
    // The example may hold records outside its window, to show their report.
    EXPECT_TRUE(
        endedWith(run.result, 0, text::windowLine(0x18000, 0x2FFFF, 0x18000) + run.reports + text::completed()));
    const std::size_t reportLength = text::addressOver(0).size();
    ASSERT_EQ(run.reports.size() % reportLength, 0u) << escaped(run.reports);
    for (std::size_t at = 0; at < run.reports.size(); at += reportLength) {
        EXPECT_EQ(run.reports.substr(at, 15), "Address Over!! ") << escaped(run.reports);
    }
    EXPECT_EQ(run.image.size(), 0x18000u);
    EXPECT_NE(run.image, ffImage(0x18000)) << "the example places no byte in its window";
}

TEST(BundledExample, GivesTheSameImageAsSrecCat) {
    const fs::path srecCat = findTool("srec_cat");
    if (srecCat.empty()) {
        GTEST_SKIP() << "srec_cat (Debian package srecord) is not installed";
    }
    TempFolder folder;
    ExampleRun run;
    if (!convertExample(folder, run)) {
        GTEST_SKIP() << "no examples/demo.mot";
    }
    ASSERT_TRUE(run.result.exited && run.result.exitStatus == 0) << describeEnd(run.result);
    if (!run.reports.empty()) {
        // srec_cat would keep the part inside the window of a record that
        // begins before it; hexflat skips such a record whole.
        GTEST_SKIP() << "the example has records outside its window";
    }
    ProcessResult oracle = runProcess(srecCat,
                                      {"demo.mot", "-crop", "0x18000", "0x30000", "-fill", "0xFF", "0x18000", "0x30000",
                                       "-offset", "-0x18000", "-o", "oracle.bin", "-binary"},
                                      StandardInput::devNull(), folder.path());
    ASSERT_TRUE(oracle.exited && oracle.exitStatus == 0) << escaped(oracle.err);
    EXPECT_TRUE(sameBytes(run.image, folder.read("oracle.bin")));
}

// Records of random length and spacing, all beginning inside the default
// window, the first at its start so that objcopy's image begins there too.
std::string generatedRecords() {
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFFu;
    };
    std::string text = "S00F0000686578666C6174207465737424\n";
    std::uint32_t address = 0;
    while (address < 0x20000 - 64) {
        const std::uint32_t length = 1 + next() % 64;
        std::string data;
        for (std::uint32_t i = 0; i < length; ++i) {
            data.push_back(static_cast<char>(next() & 0xFF));
        }
        int type = 2 + static_cast<int>(next() % 2);
        if (address + length <= 0x10000 && next() % 2 == 0) {
            type = 1;
        }
        text += srec::recordLine(type, address, data) + (next() % 4 == 0 ? "\r\n" : "\n");
        const std::uint32_t gap = next() % 3 == 0 ? 0 : next() % 700;
        address += length + gap;
    }
    text += "S9030000FC\n";
    return text;
}

TEST(GeneratedFile, GivesTheSameImageAsObjcopy) {
    const fs::path objcopy = findTool("objcopy");
    if (objcopy.empty()) {
        GTEST_SKIP() << "objcopy (binutils) is not installed";
    }
    TempFolder folder;
    folder.write("in.mot", generatedRecords());

    ProcessResult result = folder.run({"in.mot", "out.bin"});
    ProcessResult oracle = runProcess(
        objcopy, {"-I", "srec", "-O", "binary", "--gap-fill", "0xff", "--pad-to", "0x20000", "in.mot", "oracle.bin"},
        StandardInput::devNull(), folder.path());

    EXPECT_TRUE(endedWith(result, 0, text::completed()));
    ASSERT_TRUE(oracle.exited && oracle.exitStatus == 0) << escaped(oracle.err);
    EXPECT_TRUE(sameBytes(folder.read("out.bin"), folder.read("oracle.bin")));
}

} // namespace
} // namespace e2e
