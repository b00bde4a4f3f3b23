/*
 * Turns the scan result into console output and either returned settings or the end of the
 * process. Window lines are printed before the outcome is handled, so an invalid window is shown
 * ahead of its error message.
 */
#include "front/command_line.hpp"

#include "front/abort_conversion.hpp"
#include "front/argument_scan.hpp"
#include "front/usage_screen.hpp"
#include "platform/console_output.hpp"
#include "text/console_texts.hpp"

ConversionSettings parseCommandLine(int argc, const char* const* argv) {
    const ArgumentScan scan = scanArguments(argc, argv);
    for (const RomWindow& window : scan.windowLines) {
        printConsole(TEXT_WINDOW_LINE, static_cast<unsigned long>(window.start), static_cast<unsigned long>(window.end),
                     static_cast<unsigned long>(window.size));
    }
    switch (scan.outcome) {
    case ScanOutcome::Complete:
        return scan.settings;
    case ScanOutcome::AddressError:
        printConsole("%s", TEXT_ADDRESS_SET_ERROR);
        // Does not return, so control never falls into the next case.
        abortConversion();
    case ScanOutcome::SizeError:
        printConsole("%s", TEXT_ROM_SIZE_ERROR);
        abortConversion();
    case ScanOutcome::Usage:
        break;
    }
    printUsage();
}
