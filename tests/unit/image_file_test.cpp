#include "platform/image_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/image_file_steps.hpp"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

class ImageFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("hexflat-image-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path path(const char* name) const { return folder_ / name; }

    static Bytes contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Opens the image file at file and makes sure IMAGE fits in it.
    static void openImage(const fs::path& file) {
        ASSERT_EQ(openImageFile(file.string().c_str()), ImageFileOpen::Opened);
        ASSERT_TRUE(reserveImageFile(IMAGE.data(), static_cast<std::uint32_t>(IMAGE.size())));
    }

    static bool writeImage() { return writeImageFile(IMAGE.data(), IMAGE.size()); }

    // A 32-byte image with bytes at its start and its end.
    static inline const Bytes IMAGE = [] {
        Bytes image(32, 0xFF);
        image[4] = 0x01;
        image[5] = 0x02;
        image[6] = 0x03;
        image[30] = 0xA1;
        image[31] = 0xA2;
        return image;
    }();

private:
    fs::path folder_;
};

TEST_F(ImageFile, IsWrittenWholeOnClose) {
    openImage(path("out.bin"));
    ASSERT_TRUE(writeImage());
    EXPECT_EQ(contents(path("out.bin")), IMAGE);
}

// The image takes the place of what a longer file held, to its last byte.
TEST_F(ImageFile, ReplacesALongerFileWhole) {
    std::ofstream(path("out.bin")) << std::string(100, 'A');
    openImage(path("out.bin"));
    EXPECT_EQ(fs::file_size(path("out.bin")), 100u) << "changed before the image was complete";
    ASSERT_TRUE(writeImage());
    EXPECT_EQ(contents(path("out.bin")), IMAGE);
}

TEST_F(ImageFile, ThatTheRunCreatedIsRemovedOnFailure) {
    openImage(path("out.bin"));
    discardImageFile();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("out.bin"))));
}

TEST_F(ImageFile, ThatWasThereStaysAsItWasOnFailure) {
    const std::string old = "old contents";
    std::ofstream(path("out.bin")) << old;
    openImage(path("out.bin"));
    discardImageFile();
    EXPECT_EQ(contents(path("out.bin")), Bytes(old.begin(), old.end()));
}

// A process that converts again and again (the fuzzer does) keeps no
// descriptor of an earlier run open beyond the one the next run lets go.
TEST_F(ImageFile, RunAfterRunLeavesNoDescriptorsOpen) {
#ifdef _WIN32
    GTEST_SKIP() << "counts the descriptors in /proc/self/fd";
#else
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    std::ofstream(path("replaced.bin")) << "old";
    std::vector<std::ptrdiff_t> counts;
    for (int run = 0; run < 4; ++run) {
        openImage(path(run % 2 == 0 ? "created.bin" : "replaced.bin"));
        if (run < 2) {
            ASSERT_TRUE(writeImage());
        } else {
            discardImageFile();
        }
        counts.push_back(openDescriptors());
    }
    EXPECT_EQ(counts.front(), counts.back());
#endif
}

// ---------------------------------------------------------------------------
// The policy alone, over a fake of the steps: the order of the calls, each
// step failing where it is taken, and what a discard then undoes.

const char* nameOf(::ImageFile file) { return file == ::ImageFile::Found ? "(Found)" : "(New)"; }

// Records every call by name ("sync(New)"), answers as a world that the test
// sets up, and fails the one call that the test names ("writeAt(Found)#2":
// its second time) with the result it names.
class FakeSteps final : public ImageFileSteps {
public:
    FoundAtName found = FoundAtName::Regular;
    std::uint64_t links = 1;
    bool exchangeable = true;
    std::string failing;
    StepResult failWith = StepResult::Failed;
    std::vector<std::string> calls;
    // The handler is put in or taken out while the endings are held: where
    // the system runs the handler holding a lock that this waits for, the
    // two wait for each other.
    int holds = 0;
    bool guardedInAHold = false;
    std::uint64_t foundSize = 100;
    struct Write {
        std::int64_t offset;
        Bytes bytes;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> foundWrites; // into the found file, in order

    void guardEndings(void (*)()) override {
        guardedInAHold = guardedInAHold || holds > 0;
        (void)call("guardEndings");
    }
    void releaseEndings() override {
        guardedInAHold = guardedInAHold || holds > 0;
        (void)call("releaseEndings");
    }
    void holdEndings() override {
        ++holds;
        (void)call("hold");
    }
    void letEndingsAct() override {
        --holds;
        (void)call("let");
    }
    FoundAtName openFound(const char*) override { return call("openFound") ? found : FoundAtName::Unusable; }
    bool foundIsInput() override { return !call("foundIsInput"); }
    bool describe(::ImageFile file, FileState& state) override {
        state = FileState{foundSize, 4096, 4096, links, found != FoundAtName::Other, {{1, 2}, {3, 4}}};
        return call("describe", file);
    }
    bool copyOnWrite(::ImageFile file) override { return !call("copyOnWrite", file); }
    bool freeSpace(::ImageFile file, std::uint64_t& bytes) override {
        bytes = std::uint64_t{1} << 30;
        return call("freeSpace", file);
    }
    bool withinSizeLimit(std::uint64_t) override { return call("withinSizeLimit"); }
    StepResult makeNew(bool likeFound) override { return result(likeFound ? "makeNew(likeFound)" : "makeNew"); }
    StepResult reserve(::ImageFile file, std::uint64_t, bool) override { return result("reserve", file); }
    bool writeAt(::ImageFile file, const std::uint8_t* bytes, std::size_t n, std::int64_t offset) override {
        if (file == ::ImageFile::Found) foundWrites.push_back({offset, Bytes(bytes, bytes + n)});
        return call("writeAt", file);
    }
    bool setSize(::ImageFile file, std::uint64_t size) override {
        if (file == ::ImageFile::Found) foundSize = size;
        return call("setSize", file);
    }
    bool restoreAfterWrite(::ImageFile file) override { return call("restoreAfterWrite", file); }
    bool canRestoreAfterWrite(::ImageFile file) override { return call("canRestoreAfterWrite", file); }
    void freePast(::ImageFile file, std::uint64_t, std::uint64_t) override { (void)call("freePast", file); }
    bool setTimes(::ImageFile file, const FileTimes&) override { return call("setTimes", file); }
    bool sync(::ImageFile file) override { return call("sync", file); }
    bool lock(::ImageFile file) override { return call("lock", file); }
    bool standsAt(ImageName name, ::ImageFile file) override {
        return call(name == ImageName::Output ? "standsAtOutput" : "standsAtHidden", file);
    }
    bool keepNew() override { return call("keepNew"); }
    bool close(::ImageFile file) override { return call("close", file); }
    StepResult exchange() override {
        const StepResult exchanged = result("exchange");
        return exchanged == StepResult::Done && !exchangeable ? StepResult::Unsupported : exchanged;
    }
    bool replace() override { return call("replace"); }
    bool linkWithoutReplacing() override { return call("linkWithoutReplacing"); }
    bool removeHidden(::ImageFile file) override { return call("removeHidden", file); }
    bool syncFolder() override { return call("syncFolder"); }

private:
    bool call(const std::string& name, ::ImageFile file) { return call(name + nameOf(file)); }
    bool call(const std::string& name) {
        calls.push_back(name);
        const int time = ++times_[name];
        return failing != name && failing != name + "#" + std::to_string(time);
    }
    StepResult result(const std::string& name, ::ImageFile file) { return result(name + nameOf(file)); }
    StepResult result(const std::string& name) { return call(name) ? StepResult::Done : failWith; }

    std::map<std::string, int> times_;
};

enum class Layout { Created, Replaced, InPlace };
enum class FailsAt { Open, Reserve, Write, Nothing };

using Calls = std::vector<std::string>;

// The calls of a run that succeeds, by layout, step by step.
const Calls OPEN_CREATED{"guardEndings", "openFound", "hold", "makeNew", "let"};
const Calls OPEN_REPLACED{"guardEndings", "openFound",          "foundIsInput", "describe(Found)",
                          "hold",         "makeNew(likeFound)", "let"};
const Calls OPEN_IN_PLACE{"guardEndings", "openFound", "foundIsInput", "describe(Found)"};
const Calls RESERVE_NEW{"withinSizeLimit", "reserve(New)"};
const Calls RESERVE_IN_PLACE{"canRestoreAfterWrite(Found)",
                             "withinSizeLimit",
                             "lock(Found)",
                             "hold",
                             "describe(Found)",
                             "let",
                             "setTimes(Found)",
                             "copyOnWrite(Found)",
                             "hold",
                             "reserve(Found)",
                             "setTimes(Found)",
                             "let"};
const Calls END{"releaseEndings", "close(New)", "close(Found)"};
const Calls WRITE_CREATED{"writeAt(New)", "setSize(New)", "restoreAfterWrite(New)", "sync(New)", "hold",
                          "keepNew",      "close(New)",   "linkWithoutReplacing",   "let",       "syncFolder"};
const Calls WRITE_REPLACED{
    "writeAt(New)", "setSize(New)", "restoreAfterWrite(New)", "sync(New)",           "hold", "keepNew",
    "close(New)",   "exchange",     "standsAtHidden(Found)",  "removeHidden(Found)", "let",  "syncFolder"};
const Calls WRITE_IN_PLACE{
    "hold", "writeAt(Found)",       "writeAt(Found)", "setSize(Found)", "restoreAfterWrite(Found)", "sync(Found)",
    "let",  "standsAtOutput(Found)"};

Calls joined(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class ImageFilePolicy : public ::testing::Test {
protected:
    void SetUp() override { useImageFileSteps(&steps); }
    void TearDown() override { useImageFileSteps(nullptr); }

    void arrange(Layout layout) {
        steps.found = layout == Layout::Created ? FoundAtName::Nothing : FoundAtName::Regular;
        steps.links = layout == Layout::InPlace ? 2 : 1;
    }

    // Runs the three steps as far as they go; which one failed.
    FailsAt run() {
        if (openImageFile("out.bin") != ImageFileOpen::Opened) return FailsAt::Open;
        if (!reserveImageFile(IMAGE, sizeof IMAGE)) return FailsAt::Reserve;
        if (!writeImageFile(IMAGE, sizeof IMAGE)) return FailsAt::Write;
        return FailsAt::Nothing;
    }

    // The calls from here on.
    Calls callsSince(std::size_t start) const { return Calls(steps.calls.begin() + start, steps.calls.end()); }

    static constexpr std::uint8_t IMAGE[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FakeSteps steps;
};

TEST_F(ImageFilePolicy, CreatesReplacesAndWritesInPlaceInThisOrder) {
    const struct {
        Layout layout;
        Calls calls;
    } cases[] = {
        {Layout::Created, joined({OPEN_CREATED, RESERVE_NEW, WRITE_CREATED, END})},
        {Layout::Replaced, joined({OPEN_REPLACED, RESERVE_NEW, WRITE_REPLACED, END})},
        {Layout::InPlace, joined({OPEN_IN_PLACE, RESERVE_IN_PLACE, WRITE_IN_PLACE, END})},
    };
    for (const auto& expected : cases) {
        steps = FakeSteps{};
        arrange(expected.layout);
        EXPECT_EQ(run(), FailsAt::Nothing);
        EXPECT_EQ(steps.calls, expected.calls) << static_cast<int>(expected.layout);
        EXPECT_FALSE(steps.guardedInAHold);
        EXPECT_EQ(steps.holds, 0);
    }
}

// Where the names cannot be exchanged, the name is checked, then replaced.
TEST_F(ImageFilePolicy, ChecksTheNameThenReplacesWhereNoExchangeIsThere) {
    arrange(Layout::Replaced);
    steps.exchangeable = false;
    EXPECT_EQ(run(), FailsAt::Nothing);
    EXPECT_EQ(callsSince(OPEN_REPLACED.size() + RESERVE_NEW.size()),
              joined({{"writeAt(New)", "setSize(New)", "restoreAfterWrite(New)", "sync(New)", "hold", "keepNew",
                       "close(New)", "exchange", "standsAtOutput(Found)", "replace", "let", "syncFolder"},
                      END}));
}

// A new file that could not carry what the found one has, or a folder that
// forbids one: the found file is written in place.
TEST_F(ImageFilePolicy, WritesInPlaceWhereTheNewFileIsNotAllowed) {
    arrange(Layout::Replaced);
    steps.failing = "makeNew(likeFound)";
    steps.failWith = StepResult::NotAllowed;
    EXPECT_EQ(run(), FailsAt::Nothing);
    EXPECT_EQ(callsSince(OPEN_REPLACED.size()), joined({RESERVE_IN_PLACE, WRITE_IN_PLACE, END}));
}

// A device or a pipe takes the image as it comes, synced only where it keeps it.
TEST_F(ImageFilePolicy, WritesADeviceOrAPipeInSequence) {
    steps.found = FoundAtName::Other;
    EXPECT_EQ(run(), FailsAt::Nothing);
    EXPECT_EQ(steps.calls, joined({OPEN_IN_PLACE, {"writeAt(Found)"}, END}));
}

// The times the run may not put back, or a file system without reservation:
// the free space decides, and nothing is given back.
TEST_F(ImageFilePolicy, ReservesNothingWhereTheTimesCannotGoBack) {
    arrange(Layout::InPlace);
    steps.failing = "setTimes(Found)";
    EXPECT_EQ(run(), FailsAt::Nothing);
    EXPECT_EQ(callsSince(OPEN_IN_PLACE.size()),
              joined({{"canRestoreAfterWrite(Found)", "withinSizeLimit", "lock(Found)", "hold", "describe(Found)",
                       "let", "setTimes(Found)", "freeSpace(Found)", "copyOnWrite(Found)"},
                      WRITE_IN_PLACE,
                      END}));
}

struct FailureCase {
    const char* name;
    Layout layout;
    const char* failing;
    FailsAt failsAt;
    Calls undone; // what the discard does between its hold and its end
};

class ImageFilePolicyFailures : public ImageFilePolicy, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ImageFilePolicyFailures, UndoWhatTheRunDidAndNoMore) {
    arrange(GetParam().layout);
    steps.failing = GetParam().failing;
    ASSERT_EQ(run(), GetParam().failsAt);
    if (GetParam().failsAt == FailsAt::Nothing) return;
    const std::size_t start = steps.calls.size();
    discardImageFile();
    EXPECT_EQ(callsSince(start), joined({{"hold"}, GetParam().undone, {"let"}, END}));
    EXPECT_FALSE(steps.guardedInAHold);
    EXPECT_EQ(steps.holds, 0);
}

const Calls REMOVE_NEW{"removeHidden(New)"};
const Calls GIVE_BACK{"describe(Found)", "freePast(Found)", "setTimes(Found)"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    EachStep, ImageFilePolicyFailures,
    ::testing::Values(
        FailureCase{"CreatedOpen", Layout::Created, "openFound", FailsAt::Open, {}},
        FailureCase{"CreatedMakeNew", Layout::Created, "makeNew", FailsAt::Open, {}},
        FailureCase{"CreatedSizeLimit", Layout::Created, "withinSizeLimit", FailsAt::Reserve, REMOVE_NEW},
        FailureCase{"CreatedReserve", Layout::Created, "reserve(New)", FailsAt::Reserve, REMOVE_NEW},
        FailureCase{"CreatedWrite", Layout::Created, "writeAt(New)", FailsAt::Write, REMOVE_NEW},
        FailureCase{"CreatedSetSize", Layout::Created, "setSize(New)", FailsAt::Write, REMOVE_NEW},
        FailureCase{"CreatedSync", Layout::Created, "sync(New)", FailsAt::Write, REMOVE_NEW},
        FailureCase{"CreatedKeep", Layout::Created, "keepNew", FailsAt::Write, REMOVE_NEW},
        FailureCase{"CreatedClose", Layout::Created, "close(New)#1", FailsAt::Write, REMOVE_NEW},
        FailureCase{"CreatedLink", Layout::Created, "linkWithoutReplacing", FailsAt::Write, REMOVE_NEW},
        // The name is the new file's already.
        FailureCase{"CreatedSyncFolder", Layout::Created, "syncFolder", FailsAt::Write, {}},
        FailureCase{"ReplacedIsInput", Layout::Replaced, "foundIsInput", FailsAt::Open, {}},
        FailureCase{"ReplacedDescribe", Layout::Replaced, "describe(Found)", FailsAt::Open, {}},
        FailureCase{"ReplacedMakeNew", Layout::Replaced, "makeNew(likeFound)", FailsAt::Open, {}},
        FailureCase{"ReplacedReserve", Layout::Replaced, "reserve(New)", FailsAt::Reserve, REMOVE_NEW},
        // The permission bits or capabilities a write took cannot be set again.
        FailureCase{"ReplacedRestore", Layout::Replaced, "restoreAfterWrite(New)", FailsAt::Write, REMOVE_NEW},
        FailureCase{"ReplacedSync", Layout::Replaced, "sync(New)", FailsAt::Write, REMOVE_NEW},
        FailureCase{"ReplacedClose", Layout::Replaced, "close(New)#1", FailsAt::Write, REMOVE_NEW},
        FailureCase{"ReplacedExchange", Layout::Replaced, "exchange", FailsAt::Write, REMOVE_NEW},
        // Another file was put at the name: exchanged back, it keeps the name.
        FailureCase{"ReplacedSomeoneElsesFileAtTheName", Layout::Replaced, "standsAtHidden(Found)", FailsAt::Write,
                    REMOVE_NEW},
        // The new image is under the name: the hidden old file left is no failure.
        FailureCase{"ReplacedOldFileNotRemoved", Layout::Replaced, "removeHidden(Found)", FailsAt::Nothing, {}},
        FailureCase{"ReplacedSyncFolder", Layout::Replaced, "syncFolder", FailsAt::Write, {}},
        // The setuid bit or a capability could not go back after the write.
        FailureCase{"InPlaceCannotRestore", Layout::InPlace, "canRestoreAfterWrite(Found)", FailsAt::Reserve, {}},
        FailureCase{"InPlaceSizeLimit", Layout::InPlace, "withinSizeLimit", FailsAt::Reserve, {}},
        FailureCase{"InPlaceLock", Layout::InPlace, "lock(Found)", FailsAt::Reserve, {}},
        FailureCase{"InPlaceDescribeInTurn", Layout::InPlace, "describe(Found)#2", FailsAt::Reserve, {}},
        FailureCase{"InPlaceReserve", Layout::InPlace, "reserve(Found)", FailsAt::Reserve, GIVE_BACK},
        // Refused before the old image changed: the reservation goes back.
        FailureCase{"InPlaceLastByte", Layout::InPlace, "writeAt(Found)#1", FailsAt::Write, GIVE_BACK},
        // The blocks are the image's from the first byte on.
        FailureCase{"InPlaceWrite", Layout::InPlace, "writeAt(Found)#2", FailsAt::Write, {}},
        FailureCase{"InPlaceSetSize", Layout::InPlace, "setSize(Found)#1", FailsAt::Write, {}},
        FailureCase{"InPlaceRestore", Layout::InPlace, "restoreAfterWrite(Found)", FailsAt::Write, {}},
        FailureCase{"InPlaceSync", Layout::InPlace, "sync(Found)", FailsAt::Write, {}},
        FailureCase{"InPlaceNameMovedOn", Layout::InPlace, "standsAtOutput(Found)", FailsAt::Write, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// A write in place that fails after it began leaves no mixed image: the
// file is cut to nothing. One refused at its last byte leaves the old image.
TEST_F(ImageFilePolicy, AFailedWriteInPlaceCutsTheFileOnlyOnceItBegan) {
    for (const char* failing : {"writeAt(Found)#1", "writeAt(Found)#2"}) {
        steps = FakeSteps{};
        arrange(Layout::InPlace);
        steps.failing = failing;
        EXPECT_EQ(run(), FailsAt::Write);
        EXPECT_EQ(steps.foundSize, std::string(failing).back() == '1' ? 100U : 0U) << failing;
        discardImageFile();
    }
}

// The image's last byte goes first, at its own place: a file-size limit of
// exactly the image's size lets it through, and one below refuses it while
// the old image is whole. Then the whole image from the start.
TEST_F(ImageFilePolicy, WritesInPlaceTheLastByteFirstThenTheImage) {
    arrange(Layout::InPlace);
    EXPECT_EQ(run(), FailsAt::Nothing);
    EXPECT_EQ(steps.foundWrites, (std::vector<FakeSteps::Write>{{sizeof IMAGE - 1, Bytes{IMAGE[sizeof IMAGE - 1]}},
                                                                {0, Bytes(IMAGE, IMAGE + sizeof IMAGE)}}));
}

// The other file at the hidden name after the exchange gets its name back.
TEST_F(ImageFilePolicy, ExchangesBackWhenAnotherFileWasAtTheName) {
    arrange(Layout::Replaced);
    steps.failing = "standsAtHidden(Found)";
    EXPECT_EQ(run(), FailsAt::Write);
    const Calls& calls = steps.calls;
    const auto exchanged = std::find(calls.begin(), calls.end(), "exchange");
    ASSERT_NE(exchanged, calls.end());
    EXPECT_EQ(Calls(exchanged, exchanged + 3), (Calls{"exchange", "standsAtHidden(Found)", "exchange"}));
    discardImageFile();
}

} // namespace
