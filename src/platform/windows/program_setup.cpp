#include "platform/program_setup.hpp"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

void setUpProgram() {
    // A drive without a disk fails the call instead of showing a dialog box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // The console texts come with their line ends already made CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
}
