#include "srecord/convert_record_line.hpp"

#include <algorithm>
#include <cstdio>

#include "front/conversion_run.hpp"
#include "front/output_image.hpp"
#include "srecord/record_decoder.hpp"
#include "text/console_texts.hpp"

void convertRecordLine(const char* line, std::size_t length, const ConversionSettings& settings) {
    const DecodedRecord record =
        decodeRecordLine(line, length, settings.window, settings.twosComplementChecksum);

    switch (record.kind) {
    case RecordKind::Ignored:
        return;
    case RecordKind::OutsideWindow:
        std::printf(TEXT_ADDRESS_OVER, static_cast<unsigned long>(record.address));
        return;
    case RecordKind::SizeError:
        std::printf(TEXT_LINE_SIZE_ERROR, record.dataLength);
        abortConversion();
    case RecordKind::ShortData:
        std::printf(TEXT_LINE_SIZE_ERROR, record.dataRead);
        abortConversion();
    case RecordKind::ChecksumError:
        std::fputs(TEXT_BELL, stdout);
        std::fputs(TEXT_CHECKSUM_ERROR, stdout);
        std::printf(TEXT_CHECKSUM_SUM, static_cast<unsigned>(record.expected),
                    static_cast<unsigned>(record.stated));
        abortConversion();
    case RecordKind::Data:
        break;
    }

    // Bytes past the window end are dropped: the image is always exactly the window.
    const std::uint32_t offset = record.address - settings.window.start;
    const std::uint32_t room = offset < settings.window.size ? settings.window.size - offset : 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(record.dataRead), room);
    if (!placeImageBytes(offset, record.data, n)) {
        std::fputs(TEXT_OUTPUT_NOT_CREATED, stdout);
        abortConversion();
    }
}
