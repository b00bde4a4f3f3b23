#include "srecord/convert_record_line.hpp"

#include <cstdio>

#include "front/conversion_run.hpp"
#include "front/output_image.hpp"
#include "srecord/record_decoder.hpp"
#include "srecord/record_placement.hpp"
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

    const RecordPlacement placement = placeRecord(record.address, record.dataRead, settings.window);
    if (!placeImageBytes(placement.offset, record.data, placement.length)) {
        std::fputs(TEXT_OUTPUT_NOT_CREATED, stdout);
        abortConversion();
    }
}
