/*
 * Takes one conversion from its checks to the exit: open the input, reject unusable paths, get
 * memory, confirm overwriting, open and reserve the output, convert into memory, write. Failures
 * before openImageFile leave through endWith; from that call on they leave through abortWith,
 * which also gives up the output.
 */
#include "front/conversion_run.hpp"

#include <cstdlib>

#include "front/abort_conversion.hpp"
#include "front/convert_input.hpp"
#include "front/line_reader.hpp"
#include "front/settings.hpp"
#include "front/window_image.hpp"
#include "platform/console_key.hpp"
#include "platform/console_output.hpp"
#include "platform/file_identity.hpp"
#include "platform/image_file.hpp"
#include "platform/input_file.hpp"
#include "text/console_texts.hpp"

namespace {

[[noreturn]] void endWith(const char* text) {
    printConsole("%s", text);
    std::exit(1);
}

bool overwriteConfirmed() {
    printConsole("%s%s", TEXT_BELL, TEXT_OVERWRITE_QUESTION);
    const int key = readConsoleKey();
    // Any key other than y or Y declines.
    return key == 'y' || key == 'Y';
}

[[noreturn]] void abortWith(const char* text) {
    printConsole("%s", text);
    abortConversion();
}

} // namespace

void runConversion(const ConversionSettings& settings) {
    const char* outputPath = settings.outputPath.c_str();

    if (!openInputFile(settings.inputPath.c_str())) endWith(TEXT_INPUT_NOT_FOUND);
    if (inputFileIsFolder()) endWith(TEXT_INPUT_UNREADABLE);
    if (isInputFile(outputPath)) endWith(TEXT_SAME_FILE);
    if (isStandardOutput(outputPath) || isTerminal(outputPath) || isFolder(outputPath))
        endWith(TEXT_OUTPUT_NOT_CREATED);
    // The run's one image, which the records are copied into and which goes
    // into the file once the input has ended. The memory comes first: without
    // it the run touches no file and asks nothing.
    WindowImage image;
    if (!image.reset(settings.window.size)) endWith(TEXT_OUT_OF_MEMORY);

    // The question appears only when the skip option is absent and the path exists, as && stops at
    // the first false operand.
    if (!settings.skipOverwriteConfirm && pathExists(outputPath) && !overwriteConfirmed()) {
        endWith(TEXT_RUN_ABORTED);
    }

    const ImageFileOpen opened = openImageFile(outputPath);
    if (opened == ImageFileOpen::IsInput) abortWith(TEXT_SAME_FILE);
    if (opened == ImageFileOpen::Failed) abortWith(TEXT_OUTPUT_NOT_CREATED);
    if (!reserveImageFile(image.data(), image.size())) abortWith(TEXT_OUTPUT_NOT_CREATED);

    // Static storage keeps the reader off the stack.
    static LineReader reader(readInputFile);
    // Only a failed read is reported back here; a bad record ends the run inside convertInput.
    if (convertInput(reader, settings, image.data()) == InputEnd::ReadError) abortWith(TEXT_INPUT_UNREADABLE);

    // Reached only once the input has been converted to its end, so a read failure never gets as
    // far as this write.
    if (!writeImageFile(image.data(), image.size())) abortWith(TEXT_OUTPUT_NOT_CREATED);
    closeInputFile();
    printConsole("%s", TEXT_CONVERSION_DONE);
    std::exit(0);
}
