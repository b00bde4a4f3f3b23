// hexflat_workload: writes a well-formed S-record file that covers an address
// window with data records, for the benchmark.
//
//   hexflat_workload [--type 1|2|3] [--start ADDR] [--size BYTES] [--bytes N]
//                    [--order sorted|shuffled] [--seed N] [--coverage X] OUT
//
// The window [start, start + size) is cut into records of N data bytes (the
// last one shorter when size is not a multiple of N). Coverage X (0 < X <= 1)
// keeps that share of the records, spread evenly, always the first one: 1.0
// keeps every record, 0.1 one record in ten. Shuffled order is a Fisher-Yates
// shuffle driven by the seed, so a seed gives the same file on every machine.
// Every data byte is a function of its address. The file begins with an S0
// header and ends with the end record of the type (S9, S8 or S7).

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "srecord_builder.hpp"

namespace {

constexpr srec::LineShape LINE_FEED{.lineEnd = "\n"};

struct WorkloadOptions {
    int type = 3;
    std::uint32_t start = 0;
    std::uint32_t size = 0x00FFFFFF;
    unsigned bytesPerRecord = 32;
    bool shuffled = false;
    std::uint64_t seed = 1;
    unsigned coveragePerMille = 1000;
    const char* outputPath = nullptr;
};

[[noreturn]] void fail(const char* what, const char* detail = "") {
    std::fprintf(stderr, "hexflat_workload: %s%s\n", what, detail);
    std::fprintf(stderr, "usage: hexflat_workload [--type 1|2|3] [--start ADDR] [--size BYTES] [--bytes N]\n"
                         "                        [--order sorted|shuffled] [--seed N] [--coverage X] OUT\n");
    std::exit(2);
}

std::uint64_t parseNumber(const char* text, std::uint64_t maximum, const char* name) {
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > maximum) fail("bad value for ", name);
    return value;
}

unsigned parseCoverage(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0.0) || value > 1.0) fail("coverage must lie in (0, 1]: ", text);
    const auto perMille = static_cast<unsigned>(value * 1000.0 + 0.5);
    return perMille == 0 ? 1 : perMille;
}

WorkloadOptions parseOptions(int argc, char** argv) {
    WorkloadOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option.rfind("--", 0) != 0) {
            if (options.outputPath != nullptr) fail("more than one output file: ", argv[i]);
            options.outputPath = argv[i];
            continue;
        }
        if (i + 1 >= argc) fail("missing value after ", argv[i]);
        const char* value = argv[++i];
        if (option == "--type") {
            const char* digits = (value[0] == 'S' || value[0] == 's') ? value + 1 : value;
            options.type = static_cast<int>(parseNumber(digits, 3, "--type"));
            if (options.type < 1) fail("record type must be 1, 2 or 3");
        } else if (option == "--start") {
            options.start = static_cast<std::uint32_t>(parseNumber(value, 0xFFFFFFFFu, "--start"));
        } else if (option == "--size") {
            options.size = static_cast<std::uint32_t>(parseNumber(value, 0xFFFFFFFFu, "--size"));
        } else if (option == "--bytes") {
            options.bytesPerRecord = static_cast<unsigned>(parseNumber(value, 64, "--bytes"));
        } else if (option == "--order") {
            if (std::strcmp(value, "sorted") == 0)
                options.shuffled = false;
            else if (std::strcmp(value, "shuffled") == 0)
                options.shuffled = true;
            else
                fail("order must be sorted or shuffled: ", value);
        } else if (option == "--seed") {
            options.seed = parseNumber(value, UINT64_MAX, "--seed");
        } else if (option == "--coverage") {
            options.coveragePerMille = parseCoverage(value);
        } else {
            fail("unknown option ", argv[i - 1]);
        }
    }
    if (options.outputPath == nullptr) fail("no output file given");
    if (options.bytesPerRecord == 0) fail("--bytes must be 1 to 64");
    if (options.size == 0) fail("--size must not be 0");
    const std::uint64_t last = std::uint64_t{options.start} + options.size - 1;
    const std::uint64_t highest = options.type == 1 ? 0xFFFFu : options.type == 2 ? 0xFFFFFFu : 0xFFFFFFFFu;
    if (last > highest) fail("the window does not fit the addresses of this record type");
    return options;
}

// splitmix64: small, fast and the same everywhere.
std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint8_t dataByteAt(std::uint32_t address) { return static_cast<std::uint8_t>((address * 0x9E3779B1u) >> 24); }

// Indices of the records kept: record i stays when ceil((i + 1) * c) exceeds
// ceil(i * c), with c the coverage, which keeps record 0 and spreads the rest.
std::vector<std::uint32_t> keptRecords(std::uint32_t recordCount, unsigned perMille) {
    std::vector<std::uint32_t> kept;
    kept.reserve(static_cast<std::size_t>(std::uint64_t{recordCount} * perMille / 1000 + 1));
    for (std::uint64_t i = 0; i < recordCount; ++i) {
        if ((i * perMille + 999) / 1000 < ((i + 1) * perMille + 999) / 1000)
            kept.push_back(static_cast<std::uint32_t>(i));
    }
    return kept;
}

void shuffle(std::vector<std::uint32_t>& records, std::uint64_t seed) {
    std::uint64_t state = seed;
    for (std::size_t i = records.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(nextRandom(state) % i);
        std::swap(records[i - 1], records[j]);
    }
}

void writeOut(std::FILE* file, std::string& pending) {
    if (!pending.empty() && std::fwrite(pending.data(), 1, pending.size(), file) != pending.size())
        fail("cannot write the output: ", std::strerror(errno));
    pending.clear();
}

} // namespace

int main(int argc, char** argv) {
    const WorkloadOptions options = parseOptions(argc, argv);
    const std::uint32_t recordCount =
        static_cast<std::uint32_t>((std::uint64_t{options.size} + options.bytesPerRecord - 1) / options.bytesPerRecord);
    std::vector<std::uint32_t> records = keptRecords(recordCount, options.coveragePerMille);
    if (options.shuffled) shuffle(records, options.seed);

    std::FILE* file = std::fopen(options.outputPath, "wb");
    if (file == nullptr) fail("cannot create ", options.outputPath);

    std::string pending;
    constexpr std::size_t FLUSH_AT = 1 << 20;
    pending.reserve(FLUSH_AT + 256);
    static const char HEADER[] = "hexflat benchmark workload";
    srec::appendRecord(pending, 0, 0, std::span(reinterpret_cast<const std::uint8_t*>(HEADER), sizeof HEADER - 1),
                       LINE_FEED);

    std::uint8_t data[64];
    for (const std::uint32_t index : records) {
        const std::uint64_t offset = std::uint64_t{index} * options.bytesPerRecord;
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(options.bytesPerRecord, options.size - offset));
        const auto address = static_cast<std::uint32_t>(options.start + offset);
        for (std::size_t k = 0; k < length; ++k) data[k] = dataByteAt(static_cast<std::uint32_t>(address + k));
        srec::appendRecord(pending, options.type, address, std::span(data, length), LINE_FEED);
        if (pending.size() >= FLUSH_AT) writeOut(file, pending);
    }
    srec::appendRecord(pending, 10 - options.type, options.start, {}, LINE_FEED);
    writeOut(file, pending);
    if (std::fclose(file) != 0) fail("cannot write the output: ", std::strerror(errno));
    return 0;
}
