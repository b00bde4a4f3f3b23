// hexflat against objcopy: random well-formed S-record files from fixed seeds,
// each converted by both tools, the images compared byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_harness.hpp"
#include "random_srecord_file.hpp"

namespace {

namespace fs = std::filesystem;

// Always eight upper-case digits, as 0x1FFFF gives "0001FFFF"; a 32-bit value never needs more, so
// the buffer has room to spare.
std::string hex8(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// One profile runs as one test over the seeds 1 to files; the name becomes part of the test's
// name, so it holds letters and digits only.
struct ProfileRun {
    const char* name;
    OracleProfile profile;
    std::uint32_t files;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const ProfileRun& run, std::ostream* os) { *os << run.name; }

class ObjcopyOracle : public ::testing::TestWithParam<ProfileRun> {
protected:
    void SetUp() override {
        if (!fs::exists(OBJCOPY_PROGRAM)) GTEST_SKIP() << "objcopy not found at " OBJCOPY_PROGRAM;
    }
    e2e::TempFolder folder;
};

TEST_P(ObjcopyOracle, SameImageAsObjcopy) {
    const ProfileRun& run = GetParam();
    const std::string done = e2e::sjis("変換終了\n");
    // The seed and the profile fix the whole case, so the trace of a failure is enough to make it
    // again. The first failed assertion ends the profile's remaining seeds.
    for (std::uint32_t seed = 1; seed <= run.files; ++seed) {
        const OracleCase c = makeOracleCase(run.profile, seed);
        SCOPED_TRACE(std::string(run.name) + " seed " + std::to_string(seed) + ": " + c.describe());
        folder.write("in.mot", c.hexflatFile());
        // objcopy's image runs from its lowest to its highest record address, so this file is
        // clipped to the window and gets an FF byte at each end that no record covers.
        folder.write("peer.srec", c.objcopyFile());

        // From the second seed on, out.bin is already there; /O keeps the run from asking about
        // it.
        std::vector<std::string> arguments{"in.mot", "out.bin", "/O"};
        if (c.romOption) arguments.push_back("/ROM=" + hex8(c.start) + "," + hex8(c.end));
        if (c.twos) arguments.push_back("/C");
        const e2e::ProcessResult ours = folder.run(arguments);
        const e2e::ProcessResult peer = e2e::runProcess(
            OBJCOPY_PROGRAM, {"-I", "srec", "-O", "binary", "--gap-fill", "0xFF", "peer.srec", "peer.bin"},
            e2e::StandardInput::devNull(), folder.path());
        ASSERT_TRUE(peer.exited && peer.exitStatus == 0) << e2e::describeEnd(peer) << peer.err;
        ASSERT_TRUE(ours.exited && ours.exitStatus == 0) << e2e::describeEnd(ours) << ours.out;

        // The console: the window line, a report per record outside the window, the completion text.
        ASSERT_EQ(ours.out, e2e::lineEnds(c.expectedReports() + done));

        const std::string image = folder.read("out.bin");
        const std::string peerImage = folder.read("peer.bin");
        // Widened before the subtraction, so that the + 1 cannot wrap in 32 bits: 0 to 1FFFF gives
        // 131072.
        ASSERT_EQ(image.size(), std::size_t{c.end} - c.start + 1);
        ASSERT_EQ(peerImage.size(), image.size());
        if (image != peerImage) {
            // The search needs no bound: the sizes are equal and the images differ, so it stops at
            // a differing byte.
            std::size_t at = 0;
            while (image[at] == peerImage[at]) ++at;
            FAIL() << "images differ first at address " << hex8(c.start + static_cast<std::uint32_t>(at));
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Profiles, ObjcopyOracle,
    ::testing::Values(ProfileRun{"S1Window", OracleProfile::S1Window, 60},
                      ProfileRun{"S2Window", OracleProfile::S2Window, 60},
                      ProfileRun{"S3Window", OracleProfile::S3Window, 60},
                      ProfileRun{"TopOfAddresses", OracleProfile::TopOfAddresses, 40},
                      ProfileRun{"TwosComplement", OracleProfile::TwosComplement, 60},
                      ProfileRun{"DenseLarge", OracleProfile::DenseLarge, 12},
                      ProfileRun{"ManyScattered", OracleProfile::ManyScattered, 2},
                      ProfileRun{"DefaultWindow", OracleProfile::DefaultWindow, 30}),
    [](const ::testing::TestParamInfo<ProfileRun>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
