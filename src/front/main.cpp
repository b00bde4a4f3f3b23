#include <new>

#include "front/abort_conversion.hpp"
#include "front/command_line.hpp"
#include "front/conversion_run.hpp"
#include "platform/console_output.hpp"
#include "platform/program_arguments.hpp"
#include "platform/program_setup.hpp"
#include "text/console_texts.hpp"

int main(int argc, char** argv) {
    setUpProgram();
    try {
        const ProgramArguments arguments = programArguments(argc, argv);
        runConversion(parseCommandLine(arguments.count, arguments.values));
    } catch (const std::bad_alloc&) {
        // Memory runs out before anything is written to the output: the run
        // ends as after any other error, with the output's name as it was.
        printConsole("%s", TEXT_OUT_OF_MEMORY);
        abortConversion();
    }
}
