#pragma once

// The program's arguments, argv[0] first, as the command line scanner reads
// them: file names in the bytes that the file calls of this system take back.
struct ProgramArguments {
    int count = 0;
    const char* const* values = nullptr;
};

// Takes main's argc and argv and gives the arguments to read. They stay valid
// until the process ends.
ProgramArguments programArguments(int argc, char** argv);
