/*
 * Sorts the arguments into options and file names in one pass. Each argument goes through
 * scanOneArgument, which applies an option straight to the shared ArgumentScan; one it does not
 * recognise becomes the input path, then the output path. An invalid window stops the pass at
 * once, leaving later arguments unread.
 */
#include "front/argument_scan.hpp"

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The && chain stops at the first mismatch, so a short text is never read past its terminator.
bool startsWithRomOption(const char* text) {
    return upper(text[0]) == 'R' && upper(text[1]) == 'O' && upper(text[2]) == 'M' && text[3] == '=';
}

enum class OptionResult { NotAnOption, Option, WindowInvalid };

// Steps over a run of leading slashes; the character after them decides.
OptionResult scanOneArgument(const char* argument, ArgumentScan& scan) {
    bool optionMark = false;
    const char* position = argument;
    for (int step = 0; step < MAX_SLASH_STEPS; ++step) {
        // Without a slash here the position never moves again and the remaining steps do nothing:
        // //C sets the checksum option, while in /C/O the O is never reached.
        if (*position != '/') continue;
        ++position;
        if (*position == '\0') break;
        if (startsWithRomOption(position)) {
            // Builds on the window left by earlier options, and records the result before the
            // check so that an invalid one is listed too.
            const RomWindow window = applyWindowNumbers(scan.settings.window, readWindowNumbers(position + 4));
            scan.settings.window = window;
            scan.windowLines.push_back(window);
            switch (checkWindow(window)) {
            case WindowCheck::AddressError:
                scan.outcome = ScanOutcome::AddressError;
                return OptionResult::WindowInvalid;
            case WindowCheck::SizeError:
                scan.outcome = ScanOutcome::SizeError;
                return OptionResult::WindowInvalid;
            case WindowCheck::Valid:
                break;
            }
            optionMark = true;
            break;
        }
        if (*position == 'C' || *position == 'c') {
            scan.settings.twosComplementChecksum = true;
            optionMark = true;
        } else if (*position == 'O' || *position == 'o') {
            scan.settings.skipOverwriteConfirm = true;
            optionMark = true;
        }
    }
    return optionMark ? OptionResult::Option : OptionResult::NotAnOption;
}

} // namespace

ArgumentScan scanArguments(int argc, const char* const* argv) {
    ArgumentScan scan;
    if (argc < 3) {
        scan.outcome = ScanOutcome::Usage;
        return scan;
    }

    int names = 0;
    for (int i = 1; i < argc; ++i) {
        const OptionResult result = scanOneArgument(argv[i], scan);
        if (result == OptionResult::WindowInvalid) return scan;
        // A third name is ignored and the outcome stays Complete.
        if (result == OptionResult::NotAnOption && names < 2) {
            (names == 0 ? scan.settings.inputPath : scan.settings.outputPath) = argv[i];
            ++names;
        }
    }
    scan.outcome = (names == 2) ? ScanOutcome::Complete : ScanOutcome::Usage;
    return scan;
}
