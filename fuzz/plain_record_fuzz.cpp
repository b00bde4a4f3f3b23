// The quick way through plain records against the line pieces and
// decodeRecordLine: whatever a decoder takes is whole pieces, each a good
// record or a lone line end, and it places exactly their bytes in their
// order. Both decoders (AVX2 where the processor has it), several windows,
// both checksum rules, from every start inside the first line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "srecord/plain_record.hpp"
#include "srecord/record_decoder.hpp"

namespace {

constexpr RomWindow WINDOWS[] = {
    {0x00000000, 0x0001FFFF, 0x00020000},
    {0x00018000, 0x0002FFFF, 0x00018000},
    {0xFF000001, 0xFFFFFFFF, 0x00FFFFFF},
};

using Placed = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

// The bytes the pieces of text[0, taken) place; every piece must be a good
// record or a lone line end, and the last must end in a line end.
Placed placedPieceByPiece(const char* text, std::size_t taken, const RomWindow& window, bool twos) {
    Placed placed;
    std::size_t at = 0;
    while (at < taken) {
        std::size_t end = at;
        while (end < taken && text[end] != '\n' && text[end] != '\r') ++end;
        FUZZ_CHECK(end < taken && end - at < 255);
        if (end > at) {
            const DecodedRecord r = decodeRecordLine(text + at, end + 1 - at, window, twos);
            FUZZ_CHECK(r.kind == RecordKind::Data);
            for (int i = 0; i < r.dataRead; ++i) placed.emplace_back(r.address + static_cast<std::uint32_t>(i), r.data[i]);
        }
        at = end + 1;
    }
    return placed;
}

void check(PlainRecordsDecoder decode, const char* text, std::size_t size, const RomWindow& window, bool twos) {
    static PlainBatch batch;
    const std::size_t taken = decode(text, size, window, twos, batch);
    FUZZ_CHECK(taken <= size);
    Placed placed;
    for (std::size_t r = 0; r < batch.runCount; ++r) {
        const PlainRun& run = batch.runs[r];
        FUZZ_CHECK(run.length > 0 && run.at + run.length <= PlainBatch::DATA_SIZE + 64);
        for (std::uint32_t i = 0; i < run.length; ++i) placed.emplace_back(run.address + i, batch.data[run.at + i]);
    }
    FUZZ_CHECK(placed == placedPieceByPiece(text, taken, window, twos));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the input's length: a read past its end is a finding.
    std::unique_ptr<char[]> text(new char[size > 0 ? size : 1]);
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(data[i]);

    std::vector<PlainRecordsDecoder> decoders{decodePlainRecordsPortably};
    if (avx2PlainRecordsDecoder() != nullptr) decoders.push_back(avx2PlainRecordsDecoder());
    for (const PlainRecordsDecoder decode : decoders) {
        for (const RomWindow& window : WINDOWS) {
            for (const bool twos : {false, true}) {
                for (std::size_t from = 0; from < size && from < 80; ++from) {
                    check(decode, text.get() + from, size - from, window, twos);
                }
            }
        }
    }
    return 0;
}
