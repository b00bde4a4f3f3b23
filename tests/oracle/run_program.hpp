#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus = -1; // -1 when it did not exit normally
    std::string output;  // standard output
};

// Runs the program with the arguments in folder, standard input from
// /dev/null, and collects its standard output.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& folder);
