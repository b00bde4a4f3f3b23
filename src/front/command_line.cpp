#include "front/command_line.hpp"

#include "front/argument_scan.hpp"
#include "front/conversion_run.hpp"
#include "platform/console_output.hpp"
#include "text/console_texts.hpp"

ConversionSettings conversionSettings;

void parseCommandLine(int argc, const char* const* argv) {
    const ArgumentScan scan = scanArguments(argc, argv);
    for (const RomWindow& window : scan.windowLines) {
        printConsole(TEXT_WINDOW_LINE, static_cast<unsigned long>(window.start), static_cast<unsigned long>(window.end),
                     static_cast<unsigned long>(window.size));
    }
    switch (scan.outcome) {
    case ScanOutcome::Complete:
        conversionSettings = scan.settings;
        return;
    case ScanOutcome::Usage:
        printUsage();
    case ScanOutcome::AddressError:
        printConsole("%s", TEXT_ADDRESS_SET_ERROR);
        abortConversion();
    case ScanOutcome::SizeError:
        printConsole("%s", TEXT_ROM_SIZE_ERROR);
        abortConversion();
    }
}
