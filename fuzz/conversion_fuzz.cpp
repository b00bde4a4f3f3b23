// The whole conversion of one input into an image file: the line pieces, the
// decoder, the placement and the output image, as the run drives them, but
// without ending the process. Checked against a model of the image in memory.
//
// Input: an optional first line of options, beginning with "/" and holding
// blank-separated arguments such as "/ROM=100,1FF /C", then the S-record file.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "front/argument_scan.hpp"
#include "front/input_stream.hpp"
#include "front/output_image.hpp"
#include "fuzz_check.hpp"
#include "srecord/record_decoder.hpp"
#include "srecord/record_placement.hpp"

namespace {

constexpr std::uint32_t kLargestWindow = 0x40000; // keeps each run quick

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
    if (window.size > kLargestWindow) return 0;
    const std::uint8_t* file = data + fileAt;
    const std::size_t fileSize = size - fileAt;

    const int input = ::memfd_create("input", MFD_CLOEXEC);
    FUZZ_CHECK(input >= 0);
    FUZZ_CHECK(fileSize == 0 || ::write(input, file, fileSize) == static_cast<ssize_t>(fileSize));
    FUZZ_CHECK(::lseek(input, 0, SEEK_SET) == 0);

    const std::string& path = imagePath();
    FUZZ_CHECK(openOutputImage(path.c_str()));
    FUZZ_CHECK(fillOutputImage(window.size));

    std::vector<std::uint8_t> model(window.size, 0xFF);
    const std::vector<std::string> pieces = modelPieces(file, fileSize);
    auto reader = std::make_unique<LineReader>(input);
    std::size_t piece = 0;
    bool failed = false;
    for (;;) {
        const char* line = nullptr;
        std::size_t length = 0;
        const LineStatus status = reader->next(line, length);
        FUZZ_CHECK(status != LineStatus::ReadError);
        if (status == LineStatus::End) {
            FUZZ_CHECK(piece == pieces.size());
            break;
        }
        FUZZ_CHECK(piece < pieces.size() && pieces[piece] == std::string(line, length));
        ++piece;

        const DecodedRecord record = decodeRecordLine(line, length, window, settings.twosComplementChecksum);
        if (record.kind == RecordKind::Ignored || record.kind == RecordKind::OutsideWindow) continue;
        if (record.kind != RecordKind::Data) {
            failed = true; // the run ends here with status 1
            break;
        }
        const RecordPlacement placement = placeRecord(record.address, record.dataRead, window);
        FUZZ_CHECK(placement.offset < window.size && placement.length >= 1);
        FUZZ_CHECK(placement.length <= window.size - placement.offset);
        FUZZ_CHECK(placeImageBytes(placement.offset, record.data, placement.length));
        // The model: every byte at its address, if that address lies in the window.
        for (int i = 0; i < record.dataRead; ++i) {
            const std::uint64_t address = static_cast<std::uint64_t>(record.address) + static_cast<unsigned>(i);
            if (address >= window.start && address <= window.end) model[address - window.start] = record.data[i];
        }
    }
    ::close(input);

    if (failed) {
        // A failed run leaves no image behind.
        discardOutputImage();
        FUZZ_CHECK(::access(path.c_str(), F_OK) != 0 && errno == ENOENT);
        return 0;
    }
    FUZZ_CHECK(closeOutputImage());
    FUZZ_CHECK(readFile(path) == model);
    ::unlink(path.c_str());
    return 0;
}
