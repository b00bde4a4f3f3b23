#pragma once

// Readies the process for the run; called first thing in main. Afterwards a
// standard stream that the caller left closed reads or writes nothing, no file
// the program opens takes its place, console output on a terminal shows at
// once, and a write past a file-size limit fails instead of ending the process.
void setUpProgram();
