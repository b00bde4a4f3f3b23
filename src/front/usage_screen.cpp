/*
 * Prints the usage texts in array order, each through a "%s" format so that a percent sign prints
 * as it stands, then exits.
 */
#include "front/usage_screen.hpp"

#include <cstdlib>

#include "platform/console_output.hpp"
#include "text/console_texts.hpp"

void printUsage() {
    static const char* const USAGE_LINES[] = {
        TEXT_USAGE_LINE_1, TEXT_USAGE_LINE_2, TEXT_USAGE_LINE_3, TEXT_USAGE_LINE_4, TEXT_USAGE_LINE_5,
        TEXT_USAGE_LINE_6, TEXT_USAGE_LINE_7, TEXT_USAGE_LINE_8, TEXT_USAGE_LINE_9,
    };
    for (const char* line : USAGE_LINES) printConsole("%s", line);
    std::exit(1);
}
