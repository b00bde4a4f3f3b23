#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "front/command_line.hpp"
#include "front/conversion_run.hpp"
#include "platform/standard_descriptors.hpp"

int main(int argc, char** argv) {
    openMissingStandardDescriptors();
    // On a terminal every text must be on the screen before the program goes
    // on; redirected output keeps the library's full buffering.
    if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Past a file size limit a write must fail and end the run as a full
    // disk does, not kill the process and leave half an image behind.
    std::signal(SIGXFSZ, SIG_IGN);
    parseCommandLine(argc, argv);
    runConversion();
}
