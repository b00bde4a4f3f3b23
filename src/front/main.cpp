#include "front/command_line.hpp"
#include "front/conversion_run.hpp"
#include "platform/program_arguments.hpp"
#include "platform/program_setup.hpp"

int main(int argc, char** argv) {
    setUpProgram();
    const ProgramArguments arguments = programArguments(argc, argv);
    runConversion(parseCommandLine(arguments.count, arguments.values));
}
