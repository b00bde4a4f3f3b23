// Microbenchmark of the record decoder: the per-line cost that every record
// of a large input pays.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "srec_line.hpp"
#include "srecord/record_decoder.hpp"

namespace {

std::string recordLine(int type, std::uint32_t address, std::size_t length)
{
    std::uint8_t data[64] = {};
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(0x3C + 7 * i);
    std::string line;
    appendRecord(line, type, address, data, length);
    return line;
}

void decodeLine(benchmark::State& state, const std::string& line)
{
    RomWindow window;
    window.start = 0;
    window.end = 0x00FFFFFE;
    window.size = 0x00FFFFFF;
    for (auto _ : state) {
        DecodedRecord record = decodeRecordLine(line.data(), line.size(), window, false);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_DecodeS3With32Bytes(benchmark::State& state) { decodeLine(state, recordLine(3, 0x123400, 32)); }
void BM_DecodeS3With64Bytes(benchmark::State& state) { decodeLine(state, recordLine(3, 0x123400, 64)); }
void BM_DecodeS2With16Bytes(benchmark::State& state) { decodeLine(state, recordLine(2, 0x018000, 16)); }
void BM_DecodeOutsideWindow(benchmark::State& state) { decodeLine(state, recordLine(3, 0x7F000000, 32)); }
void BM_DecodeIgnoredLine(benchmark::State& state) { decodeLine(state, recordLine(9, 0, 0)); }

} // namespace

BENCHMARK(BM_DecodeS3With32Bytes);
BENCHMARK(BM_DecodeS3With64Bytes);
BENCHMARK(BM_DecodeS2With16Bytes);
BENCHMARK(BM_DecodeOutsideWindow);
BENCHMARK(BM_DecodeIgnoredLine);

BENCHMARK_MAIN();
