#pragma once

#include <memory>

#include <windows.h>

#include "platform/image_file_steps.hpp"

// What a file has that a new file beside it must be given to take its place
// unseen: its attributes and creation time, and its owner and access rules
// (the DACL). The system's own replace carries the same.
struct FileRules {
    DWORD attributes = 0;
    LARGE_INTEGER created{};
    std::shared_ptr<void> security; // owner and DACL; empty where the file system keeps none
};

// Reads the rules of the file that reader, a handle with READ_CONTROL,
// leads to. NotAllowed where they cannot be read.
StepResult readFileRules(HANDLE reader, FileRules& rules);

// Gives the new file, open with READ_CONTROL and WRITE_DAC, the owner, the
// access rules, the compression and the encryption of rules. NotAllowed
// where it cannot take them all.
StepResult giveFileRules(HANDLE fresh, const FileRules& rules);

// Sets the attributes and the creation time of rules on the new file, or no
// attributes at all where there are no rules: the hidden one it was made
// with goes either way, unless the replaced file had it too.
bool setFinalAttributes(HANDLE fresh, const FileRules* rules);
