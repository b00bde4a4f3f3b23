#pragma once

#include <windows.h>

// Which file an open handle stands for: the volume's serial number and the
// file's identifier on it, the same through every name and hard link of the
// file. A volume of 0 is one the system could not tell.
struct FileHandleIdentity {
    ULONGLONG volume = 0;
    BYTE file[16] = {};
};

// The identity of the disk file behind handle; false for a console, a pipe,
// a device, or a handle that tells nothing.
bool identityOfHandle(HANDLE handle, FileHandleIdentity& identity);

// The identity of the file that name leads to (links followed), without
// needing the right to read it; false where there is no such file.
bool identityOfName(const wchar_t* name, FileHandleIdentity& identity);

// True when both stand for the same file. A volume that could not be told
// (Wine gives none for a handle the process inherited) matches any: the file
// identifier decides.
bool sameFile(const FileHandleIdentity& a, const FileHandleIdentity& b);
