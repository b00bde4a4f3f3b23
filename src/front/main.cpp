#include <cstdio>

#include <unistd.h>

#include "front/command_line.hpp"
#include "front/conversion_run.hpp"

int main(int argc, char** argv) {
    // On a terminal every text must be on the screen before the program goes
    // on; redirected output keeps the library's full buffering.
    if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    parseCommandLine(argc, argv);
    runConversion();
}
