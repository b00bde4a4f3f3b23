#include "front/convert_input.hpp"

#include "srecord/convert_record_line.hpp"

InputEnd convertInput(LineReader& reader, const ConversionSettings& settings, std::uint8_t* image) {
    for (;;) {
        // Plain records, nearly every line of an input, go the quick way,
        // straight from the read buffer; any other line as a line piece.
        const char* text = nullptr;
        const std::size_t available = reader.readAhead(text);
        const std::size_t taken = convertPlainRecordLines(text, available, settings, image);
        reader.skip(taken);
        if (taken > 0) continue;

        const char* line = nullptr;
        std::size_t length = 0;
        const LineStatus status = reader.next(line, length);
        if (status == LineStatus::End) return InputEnd::End;
        if (status == LineStatus::ReadError) return InputEnd::ReadError;
        convertRecordLine(line, length, settings, image);
    }
}
