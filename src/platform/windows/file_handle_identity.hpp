#pragma once

#include <windows.h>

// Which file an open handle stands for: the volume's serial number and the
// file's index on it, the same through every name and hard link of the file.
struct FileHandleIdentity {
    DWORD volume = 0;
    ULONGLONG index = 0;
};

// The identity of the disk file behind handle; false for a console, a pipe,
// a device, or a handle that tells nothing.
bool identityOfHandle(HANDLE handle, FileHandleIdentity& identity);

// The identity of the file that name leads to (links followed), without
// needing the right to read it; false where there is no such file.
bool identityOfName(const wchar_t* name, FileHandleIdentity& identity);
