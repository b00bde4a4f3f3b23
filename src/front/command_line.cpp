#include "front/command_line.hpp"

#include <cstdio>

#include "front/argument_scan.hpp"
#include "front/conversion_run.hpp"
#include "text/console_texts.hpp"

ConversionSettings conversionSettings;

void parseCommandLine(int argc, const char* const* argv) {
    const ArgumentScan scan = scanArguments(argc, argv);
    for (const RomWindow& window : scan.windowLines) {
        std::printf(TEXT_WINDOW_LINE, static_cast<unsigned long>(window.start),
                    static_cast<unsigned long>(window.end), static_cast<unsigned long>(window.size));
    }
    switch (scan.outcome) {
    case ScanOutcome::Complete:
        conversionSettings = scan.settings;
        return;
    case ScanOutcome::Usage:
        printUsage();
    case ScanOutcome::AddressError:
        std::fputs(TEXT_ADDRESS_SET_ERROR, stdout);
        abortConversion();
    case ScanOutcome::SizeError:
        std::fputs(TEXT_ROM_SIZE_ERROR, stdout);
        abortConversion();
    }
}
