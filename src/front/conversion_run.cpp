#include "front/conversion_run.hpp"

#include <cstdlib>

#include "front/convert_input.hpp"
#include "front/line_reader.hpp"
#include "front/output_image.hpp"
#include "front/settings.hpp"
#include "platform/console_key.hpp"
#include "platform/console_output.hpp"
#include "platform/file_identity.hpp"
#include "platform/input_file.hpp"
#include "srecord/convert_record_line.hpp"
#include "text/console_texts.hpp"

namespace {

[[noreturn]] void endWith(const char* text) {
    printConsole("%s", text);
    std::exit(1);
}

bool overwriteConfirmed() {
    printConsole("%s%s", TEXT_BELL, TEXT_OVERWRITE_QUESTION);
    const int key = readConsoleKey();
    return key == 'y' || key == 'Y';
}

[[noreturn]] void abortWith(const char* text) {
    printConsole("%s", text);
    abortConversion();
}

} // namespace

void runConversion() {
    const ConversionSettings& settings = conversionSettings;
    const char* outputPath = settings.outputPath.c_str();

    if (!openInputFile(settings.inputPath.c_str())) endWith(TEXT_INPUT_NOT_FOUND);
    if (inputFileIsFolder()) endWith(TEXT_INPUT_UNREADABLE);
    if (isInputFile(outputPath)) endWith(TEXT_SAME_FILE);
    if (isStandardOutput(outputPath) || isFolder(outputPath)) endWith(TEXT_OUTPUT_NOT_CREATED);
    // The memory comes first: without it the run touches no file and asks nothing.
    if (!makeOutputImage(settings.window.size)) endWith(TEXT_OUT_OF_MEMORY);

    if (!settings.skipOverwriteConfirm && pathExists(outputPath) && !overwriteConfirmed()) {
        endWith(TEXT_RUN_ABORTED);
    }

    const ImageFileOpen opened = openOutputImage(outputPath);
    if (opened == ImageFileOpen::IsInput) abortWith(TEXT_SAME_FILE);
    if (opened == ImageFileOpen::Failed) abortWith(TEXT_OUTPUT_NOT_CREATED);
    if (!reserveOutputImage()) abortWith(TEXT_OUTPUT_NOT_CREATED);

    static LineReader reader(readInputFile);
    const InputEnd end = convertInput(reader, settings, [&settings](const char* line, std::size_t length) {
        convertRecordLine(line, length, settings);
        return true;
    });
    if (end == InputEnd::ReadError) abortWith(TEXT_INPUT_UNREADABLE);

    if (!closeOutputImage()) abortWith(TEXT_OUTPUT_NOT_CREATED);
    closeInputFile();
    printConsole("%s", TEXT_CONVERSION_DONE);
    std::exit(0);
}
