// Microbenchmark of the record decoder: the per-line cost that every record
// of a large input pays.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "srecord/plain_record.hpp"
#include "srecord/record_decoder.hpp"
#include "srecord_builder.hpp"

namespace {

// The length must not exceed 64, the size of data, since nothing checks it here. Values wrap at a
// byte: byte 28 would be 0x3C + 196 = 256 and is stored as 0.
std::string recordLine(int type, std::uint32_t address, std::size_t length) {
    std::uint8_t data[64] = {};
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(0x3C + 7 * i);
    std::string line;
    srec::appendRecord(line, type, address, std::span(data, length), {.lineEnd = "\n"});
    return line;
}

// The line is formatted before the timed loop starts, so only decoding is measured.
void decodeLine(benchmark::State& state, const std::string& line) {
    RomWindow window;
    window.start = 0;
    // The end is inclusive, so the size is end - start + 1.
    window.end = 0x00FFFFFE;
    window.size = 0x00FFFFFF;
    for (auto _ : state) {
        DecodedRecord record = decodeRecordLine(line.data(), line.size(), window, false);
        benchmark::DoNotOptimize(record);
    }
    // Throughput counts text characters, not decoded bytes: an S3 line with 32 data bytes has 79,
    // line feed included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void decodeS3With32Bytes(benchmark::State& state) { decodeLine(state, recordLine(3, 0x123400, 32)); }
void decodeS3With64Bytes(benchmark::State& state) { decodeLine(state, recordLine(3, 0x123400, 64)); }
void decodeS2With16Bytes(benchmark::State& state) { decodeLine(state, recordLine(2, 0x018000, 16)); }
// The address lies above the window's end, 0x00FFFFFE.
void decodeOutsideWindow(benchmark::State& state) { decodeLine(state, recordLine(3, 0x7F000000, 32)); }
void decodeIgnoredLine(benchmark::State& state) { decodeLine(state, recordLine(9, 0, 0)); }

// The quick way the run takes for plain records: a read buffer's worth of
// lines in address order, decoded straight into the image. Reported per line.
void decodePlainLines(benchmark::State& state, PlainRecordsDecoder decode, std::size_t length) {
    // SkipWithError does not leave the function, so the return is what keeps a null decoder from
    // being called below.
    if (decode == nullptr) {
        state.SkipWithError("not supported by this processor");
        return;
    }
    std::string text;
    std::size_t lines = 0;
    // Stops at the first line that reaches 61440 characters: with 79 per line that is 778 lines,
    // filling addresses 0 to 24895, well inside the window.
    for (std::uint32_t address = 0; text.size() < 60 * 1024; address += static_cast<std::uint32_t>(length)) {
        text += recordLine(3, address, length);
        ++lines;
    }
    RomWindow window;
    window.start = 0;
    window.end = 0x00FFFFFE;
    window.size = 0x00FFFFFF;
    // Static, so the nearly 16 MiB are allocated and filled once, outside the timed loop, and
    // shared by all plain-record benchmarks; this works because the window size is the same in
    // each call.
    static std::vector<std::uint8_t> image(window.size, 0xFF);
    for (auto _ : state) {
        const std::size_t taken = decode(text.data(), text.size(), window, false, image.data());
        benchmark::DoNotOptimize(taken);
        benchmark::DoNotOptimize(image.data());
    }
    // Both rates count the whole text, so they hold only when decode takes all of it in each pass.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void plainS3With32BytesAvx2(benchmark::State& state) { decodePlainLines(state, avx2PlainRecordsDecoder(), 32); }
void plainS3With32BytesPortable(benchmark::State& state) { decodePlainLines(state, decodePlainRecordsPortably, 32); }
void plainS3With64BytesAvx2(benchmark::State& state) { decodePlainLines(state, avx2PlainRecordsDecoder(), 64); }

} // namespace

BENCHMARK(plainS3With32BytesAvx2);
BENCHMARK(plainS3With32BytesPortable);
BENCHMARK(plainS3With64BytesAvx2);
BENCHMARK(decodeS3With32Bytes);
BENCHMARK(decodeS3With64Bytes);
BENCHMARK(decodeS2With16Bytes);
BENCHMARK(decodeOutsideWindow);
BENCHMARK(decodeIgnoredLine);

BENCHMARK_MAIN();
