#include "platform/program_arguments.hpp"

// File names are bytes here: the arguments serve as they came.
ProgramArguments programArguments(int argc, char** argv) { return ProgramArguments{argc, argv}; }
