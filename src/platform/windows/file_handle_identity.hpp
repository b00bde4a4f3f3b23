#pragma once

#include <windows.h>

#include "platform/windows/same_file.hpp"

// The identity of the disk file behind handle; false for a console, a pipe,
// a device, or a handle that tells nothing.
bool identityOfHandle(HANDLE handle, FileIdentity& identity);

// The identity of the file that name leads to (links followed), without
// needing the right to read it; false where there is no such file.
bool identityOfName(const wchar_t* name, FileIdentity& identity);
