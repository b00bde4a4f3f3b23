#include "front/conversion_run.hpp"

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "front/input_stream.hpp"
#include "front/output_image.hpp"
#include "front/settings.hpp"
#include "platform/console_key.hpp"
#include "srecord/convert_record_line.hpp"
#include "text/console_texts.hpp"

namespace {

[[noreturn]] void endWith(const char* text) {
    std::fputs(text, stdout);
    std::exit(1);
}

// A file of that name exists, readable or not, a dangling link included.
bool outputExists(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

bool outputIsInput(const char* path) {
    struct stat in {};
    struct stat out {};
    return ::fstat(inputStream, &in) == 0 && ::stat(path, &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

// The output is where standard output goes (hexflat in.mot out.bin > out.bin,
// or /dev/stdout into a pipe): every text would be mixed into the image. A
// character device may be both: /dev/null discards, a terminal shows.
bool outputIsConsole(const char* path) {
    struct stat console {};
    struct stat out {};
    return ::fstat(STDOUT_FILENO, &console) == 0 && !S_ISCHR(console.st_mode) && ::stat(path, &out) == 0 &&
           console.st_dev == out.st_dev && console.st_ino == out.st_ino;
}

bool inputIsFolder() {
    struct stat in {};
    return ::fstat(inputStream, &in) == 0 && S_ISDIR(in.st_mode);
}

bool overwriteConfirmed() {
    std::fputs(TEXT_BELL, stdout);
    std::fputs(TEXT_OVERWRITE_QUESTION, stdout);
    std::fflush(stdout);
    const int key = readConsoleKey();
    return key == 'y' || key == 'Y';
}

[[noreturn]] void abortWith(const char* text) {
    std::fputs(text, stdout);
    abortConversion();
}

} // namespace

void runConversion() {
    const ConversionSettings& settings = conversionSettings;
    const char* outputPath = settings.outputPath.c_str();

    if (!openInputStream(settings.inputPath.c_str())) endWith(TEXT_INPUT_NOT_FOUND);
    if (inputIsFolder()) endWith(TEXT_INPUT_UNREADABLE);
    if (outputIsInput(outputPath)) endWith(TEXT_SAME_FILE);
    if (outputIsConsole(outputPath)) endWith(TEXT_OUTPUT_NOT_CREATED);

    if (!settings.skipOverwriteConfirm && outputExists(outputPath) && !overwriteConfirmed()) {
        endWith(TEXT_RUN_ABORTED);
    }

    if (!openOutputImage(outputPath)) endWith(TEXT_OUTPUT_NOT_CREATED);
    if (!fillOutputImage(settings.window.size)) abortWith(TEXT_OUTPUT_NOT_CREATED);

    static LineReader reader(inputStream);
    for (;;) {
        // Plain records, nearly every line of an input, go the quick way,
        // straight from the read buffer; any other line as a line piece.
        const char* text = nullptr;
        const std::size_t available = reader.readAhead(text);
        const std::size_t taken = convertPlainRecordLines(text, available, settings);
        reader.skip(taken);
        if (taken > 0) continue;

        const char* line = nullptr;
        std::size_t length = 0;
        const LineStatus status = reader.next(line, length);
        if (status == LineStatus::End) break;
        if (status == LineStatus::ReadError) abortWith(TEXT_INPUT_UNREADABLE);
        convertRecordLine(line, length, settings);
    }

    if (!closeOutputImage()) abortWith(TEXT_OUTPUT_NOT_CREATED);
    closeInputStream();
    std::fputs(TEXT_CONVERSION_DONE, stdout);
    std::exit(0);
}
