// The quick way through plain records against the line pieces and
// decodeRecordLine: whatever a decoder takes is whole pieces, each a good
// record or a lone line end, and its image is exactly theirs. Both decoders (AVX2 where the processor has it), several
// windows, both checksum rules, from every start inside the first line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_check.hpp"
#include "srecord/plain_record.hpp"
#include "srecord/record_decoder.hpp"
#include "srecord/record_placement.hpp"

namespace {

// Windows around the addresses of the seeds, small enough for every check to
// compare whole images.
constexpr RomWindow WINDOWS[] = {
    {0x00000000, 0x00001FFF, 0x00002000},
    {0x00018000, 0x000181FF, 0x00000200},
    {0xFFFFFE01, 0xFFFFFFFF, 0x000001FF},
};

using Image = std::vector<std::uint8_t>;
constexpr std::uint8_t FILL = 0xFF;

// The image the pieces of text[0, taken) give; every piece must be a good
// record or a lone line end, and the last must end in a line end.
Image placedPieceByPiece(const char* text, std::size_t taken, const RomWindow& window, bool twos) {
    Image image(window.size, FILL);
    std::size_t at = 0;
    while (at < taken) {
        std::size_t end = at;
        while (end < taken && text[end] != '\n' && text[end] != '\r') ++end;
        FUZZ_CHECK(end < taken && end - at < 255);
        if (end > at) {
            const DecodedRecord r = decodeRecordLine(text + at, end + 1 - at, window, twos);
            FUZZ_CHECK(r.kind == RecordKind::Data);
            const RecordPlacement placement = placeRecord(r.address, r.dataRead, window);
            std::copy_n(r.data + placement.skipped, placement.length, image.begin() + placement.offset);
        }
        at = end + 1;
    }
    return image;
}

void check(PlainRecordsDecoder decode, const char* text, std::size_t size, const RomWindow& window, bool twos) {
    // An image of exactly the window's size: a write past its end is a finding.
    Image image(window.size, FILL);
    const std::size_t taken = decode(text, size, window, twos, image.data());
    FUZZ_CHECK(taken <= size);
    FUZZ_CHECK(image == placedPieceByPiece(text, taken, window, twos));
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
