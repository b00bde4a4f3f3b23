/*
 * Turns record lines into bytes of the window's image, by two routes. The careful one decodes a
 * single line, then reports, aborts or places it according to the record's kind. The quick one
 * hands a whole stretch of text to a decoder picked for the processor. Both write to the same
 * caller-owned image, so calls must follow the order of the input for later records to win.
 */
#include "srecord/convert_record_line.hpp"

#include <cstring>

#include "front/abort_conversion.hpp"
#include "platform/console_output.hpp"
#include "srecord/plain_record.hpp"
#include "srecord/record_decoder.hpp"
#include "srecord/record_placement.hpp"
#include "text/console_texts.hpp"

namespace {

// Copies the bytes of a good record that fall inside the window, wherever
// the record begins, to their place in the image.
void placeRecordBytes(const DecodedRecord& record, const RomWindow& window, std::uint8_t* image) {
    // A record of 5 bytes beginning 2 below the window start skips 2 and puts the other 3 at
    // offset 0.
    const RecordPlacement placement = placeRecord(record.address, record.dataRead, window);
    if (placement.length > 0) std::memcpy(image + placement.offset, record.data + placement.skipped, placement.length);
}

} // namespace

void convertRecordLine(const char* line, std::size_t length, const ConversionSettings& settings, std::uint8_t* image) {
    const DecodedRecord record = decodeRecordLine(line, length, settings.window, settings.twosComplementChecksum);

    switch (record.kind) {
    case RecordKind::Ignored:
        return;
    case RecordKind::OutsideWindow:
        // A record that begins below the start may still reach into the window.
        printConsole(TEXT_ADDRESS_OVER, static_cast<unsigned long>(record.address));
        break;
    case RecordKind::SizeError:
        printConsole(TEXT_LINE_SIZE_ERROR, record.dataLength);
        // There is no break here or after the other aborts: the cases rely on abortConversion not
        // returning.
        abortConversion();
    case RecordKind::ShortData:
        printConsole(TEXT_LINE_SIZE_ERROR, record.dataRead);
        abortConversion();
    case RecordKind::ChecksumError:
        printConsole("%s%s", TEXT_BELL, TEXT_CHECKSUM_ERROR);
        printConsole(TEXT_CHECKSUM_SUM, static_cast<unsigned>(record.expected), static_cast<unsigned>(record.stated));
        abortConversion();
    case RecordKind::Data:
        break;
    }

    placeRecordBytes(record, settings.window, image);
}

std::size_t convertPlainRecordLines(const char* text, std::size_t available, const ConversionSettings& settings,
                                    std::uint8_t* image) {
    // Chosen on the first call and kept for the later ones.
    static const PlainRecordsDecoder decode = plainRecordsDecoder();
    return decode(text, available, settings.window, settings.twosComplementChecksum, image);
}
