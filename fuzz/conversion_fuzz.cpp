// The whole conversion of one input into an image file through the run's own
// steps, the line reader, the quick way for plain records straight from the
// read buffer (convertPlainRecordLines), the careful way for every other line
// piece (decodeRecordLine and placeRecord), and the image file, but without
// ending the process: the loop of convertInput is followed here, where the run
// would end at a bad record. Checked against a model made the slow way: the
// input cut into pieces here, each decoded alone, the image in memory; the
// reports, the end of the run and every byte of the image must agree.
//
// Input: an optional first line of options, beginning with "/" and holding
// blank-separated arguments such as "/ROM=100,1FF /C", then the S-record file.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "front/argument_scan.hpp"
#include "front/line_reader.hpp"
#include "front/window_image.hpp"
#include "fuzz_check.hpp"
#include "platform/image_file.hpp"
#include "srecord/convert_record_line.hpp"
#include "srecord/record_decoder.hpp"
#include "srecord/record_placement.hpp"

namespace {

constexpr std::uint32_t LARGEST_WINDOW = 0x40000; // keeps each run quick
// The input comes in reads of at most this many bytes, so that pieces and
// plain records straddle the reader's refills.
constexpr std::size_t READ_SIZE = 997;

// What a run does with the records it meets, up to the first bad one.
struct Outcome {
    std::vector<std::uint32_t> outside; // the addresses reported, in order
    bool failed = false;
    DecodedRecord failure;

    // False when the run ends at this record.
    bool take(const DecodedRecord& record) {
        switch (record.kind) {
        case RecordKind::OutsideWindow:
            outside.push_back(record.address);
            return true;
        case RecordKind::Ignored:
        case RecordKind::Data:
            return true;
        default:
            failed = true;
            failure = record;
            return false;
        }
    }
};

std::string scratchFolder;

// The scratch folder goes when the process ends, so that replays leave nothing behind.
void removeScratchFolder() {
    ::unlink((scratchFolder + "/image.bin").c_str());
    ::rmdir(scratchFolder.c_str());
}

const std::string& imagePath() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hexflat-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        scratchFolder = pattern;
        std::atexit(removeScratchFolder);
        return pattern + "/image.bin";
    }();
    return path;
}

// The settings that the options of the first line give, with two names added.
bool settingsFrom(const std::string& options, ConversionSettings& settings) {
    std::vector<std::string> words{"hexflat", "in", "out"};
    std::size_t at = 0;
    while ((at = options.find_first_not_of(' ', at)) != std::string::npos) {
        const std::size_t to = options.find(' ', at);
        words.push_back(options.substr(at, to == std::string::npos ? std::string::npos : to - at));
        at = to;
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    const ArgumentScan scan = scanArguments(static_cast<int>(argv.size()), argv.data());
    if (scan.outcome != ScanOutcome::Complete) return false;
    settings = scan.settings;
    return true;
}

// Line pieces as the reader must cut them: up to and including a line feed or
// a carriage return, at most 255 characters, the last one possibly unended.
std::vector<std::string> modelPieces(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::size_t i = 0; i < size; ++i) {
        piece.push_back(static_cast<char>(data[i]));
        if (data[i] == '\n' || data[i] == '\r' || piece.size() == 255) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    std::uint8_t chunk[65536];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    FUZZ_CHECK(got == 0);
    ::close(fd);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ConversionSettings settings;
    std::size_t fileAt = 0;
    if (size > 0 && data[0] == '/') {
        const void* lineEnd = std::memchr(data, '\n', size);
        fileAt = lineEnd ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineEnd) - data) + 1 : size;
        const std::string options(reinterpret_cast<const char*>(data), fileAt - (lineEnd ? 1 : 0));
        if (options.find('\0') != std::string::npos || !settingsFrom(options, settings)) return 0;
    }
    const RomWindow window = settings.window;
    if (window.size > LARGEST_WINDOW) return 0;
    const std::uint8_t* file = data + fileAt;
    const std::size_t fileSize = size - fileAt;

    const std::string& path = imagePath();
    WindowImage image;
    FUZZ_CHECK(image.reset(window.size));
    FUZZ_CHECK(openImageFile(path.c_str()) == ImageFileOpen::Opened);
    FUZZ_CHECK(reserveImageFile(image.data(), image.size()));

    // The model: the pieces cut as the reader must cut them, each decoded on
    // its own, every byte of a good record at its address if that lies in the
    // window, wherever the record begins; the run ends at the first bad record.
    std::vector<std::uint8_t> model(window.size, 0xFF);
    Outcome expected;
    for (const std::string& piece : modelPieces(file, fileSize)) {
        const DecodedRecord record =
            decodeRecordLine(piece.data(), piece.size(), window, settings.twosComplementChecksum);
        if (!expected.take(record)) break;
        const bool good = record.kind == RecordKind::Data || record.kind == RecordKind::OutsideWindow;
        for (int i = 0; good && i < record.dataRead; ++i) {
            const std::uint64_t address = std::uint64_t{record.address} + static_cast<unsigned>(i);
            if (address >= window.start && address <= window.end) model[address - window.start] = record.data[i];
        }
    }

    // The run's own steps, fed from memory.
    std::size_t readAt = 0;
    auto reader = std::make_unique<LineReader>([&](char* buffer, std::size_t capacity) -> std::ptrdiff_t {
        const std::size_t n = std::min({capacity, READ_SIZE, fileSize - readAt});
        if (n > 0) std::memcpy(buffer, file + readAt, n);
        readAt += n;
        return static_cast<std::ptrdiff_t>(n);
    });
    Outcome actual;
    for (;;) {
        const char* text = nullptr;
        const std::size_t available = reader->readAhead(text);
        const std::size_t taken = convertPlainRecordLines(text, available, settings, image.data());
        reader->skip(taken);
        if (taken > 0) continue;

        const char* line = nullptr;
        std::size_t length = 0;
        const LineStatus status = reader->next(line, length);
        FUZZ_CHECK(status != LineStatus::ReadError);
        if (status == LineStatus::End) break;
        FUZZ_CHECK(length >= 1 && length <= 255);
        const DecodedRecord record = decodeRecordLine(line, length, window, settings.twosComplementChecksum);
        if (!actual.take(record)) break;
        if (record.kind != RecordKind::Data && record.kind != RecordKind::OutsideWindow) continue;
        // A record outside the window may still reach into it from below.
        const RecordPlacement placement = placeRecord(record.address, record.dataRead, window);
        if (record.kind == RecordKind::Data) FUZZ_CHECK(placement.skipped == 0 && placement.length >= 1);
        if (placement.length == 0) continue;
        FUZZ_CHECK(placement.offset < window.size && placement.length <= window.size - placement.offset);
        FUZZ_CHECK(placement.skipped + placement.length <= static_cast<std::size_t>(record.dataRead));
        std::memcpy(image.data() + placement.offset, record.data + placement.skipped, placement.length);
    }

    // The same reports in the same order, and the same end.
    FUZZ_CHECK(actual.outside == expected.outside);
    FUZZ_CHECK(actual.failed == expected.failed);
    if (actual.failed) {
        FUZZ_CHECK(actual.failure.kind == expected.failure.kind);
        FUZZ_CHECK(actual.failure.dataLength == expected.failure.dataLength);
        FUZZ_CHECK(actual.failure.dataRead == expected.failure.dataRead);
        FUZZ_CHECK(actual.failure.expected == expected.failure.expected);
        FUZZ_CHECK(actual.failure.stated == expected.failure.stated);
        // A failed run leaves no image behind.
        discardImageFile();
        FUZZ_CHECK(::access(path.c_str(), F_OK) != 0 && errno == ENOENT);
        return 0;
    }
    FUZZ_CHECK(writeImageFile(image.data(), image.size()));
    FUZZ_CHECK(readFile(path) == model);
    ::unlink(path.c_str());
    return 0;
}
