// hexflat against objcopy: random well-formed S-record files from fixed seeds,
// each converted by both tools, the images compared byte for byte.
#include <gtest/gtest.h>

#include <iconv.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "random_srecord_file.hpp"
#include "run_program.hpp"

namespace {

namespace fs = std::filesystem;

std::string cp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(fs::file_size(path), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::string hex8(std::uint32_t value) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

struct ProfileRun {
    const char* name;
    OracleProfile profile;
    std::uint32_t files;
};

void PrintTo(const ProfileRun& run, std::ostream* os) { *os << run.name; }

class ObjcopyOracle : public ::testing::TestWithParam<ProfileRun> {
protected:
    void SetUp() override {
        if (!fs::exists(OBJCOPY_PROGRAM)) GTEST_SKIP() << "objcopy not found at " OBJCOPY_PROGRAM;
        std::string pattern = (fs::temp_directory_path() / "hexflat-oracle-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_P(ObjcopyOracle, SameImageAsObjcopy) {
    const ProfileRun& run = GetParam();
    const std::string done = cp932("変換終了\n");
    for (std::uint32_t seed = 1; seed <= run.files; ++seed) {
        const OracleCase c = makeOracleCase(run.profile, seed);
        SCOPED_TRACE(std::string(run.name) + " seed " + std::to_string(seed) + ": " + c.describe());
        writeFile(folder_ / "in.mot", c.hexflatFile());
        writeFile(folder_ / "peer.srec", c.objcopyFile());

        std::vector<std::string> arguments{"in.mot", "out.bin", "/O"};
        if (c.romOption) arguments.push_back("/ROM=" + hex8(c.start) + "," + hex8(c.end));
        if (c.twos) arguments.push_back("/C");
        const ProgramRun ours = runProgram(HEXFLAT_PROGRAM, arguments, folder_.string());
        const ProgramRun peer = runProgram(OBJCOPY_PROGRAM,
                                           {"-I", "srec", "-O", "binary", "--gap-fill", "0xFF", "peer.srec", "peer.bin"},
                                           folder_.string());
        ASSERT_EQ(peer.exitStatus, 0) << peer.output;
        ASSERT_EQ(ours.exitStatus, 0) << ours.output;

        // The console: the window line, a report per record outside the window, the completion text.
        ASSERT_EQ(ours.output, c.expectedReports() + done);

        const std::string image = readFile(folder_ / "out.bin");
        const std::string peerImage = readFile(folder_ / "peer.bin");
        ASSERT_EQ(image.size(), std::size_t{c.end} - c.start + 1);
        ASSERT_EQ(peerImage.size(), image.size());
        if (image != peerImage) {
            std::size_t at = 0;
            while (image[at] == peerImage[at]) ++at;
            FAIL() << "images differ first at address " << hex8(c.start + static_cast<std::uint32_t>(at));
        }
    }
}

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

} // namespace
