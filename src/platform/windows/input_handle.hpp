#pragma once

#include <windows.h>

// The handle of the open input file, or INVALID_HANDLE_VALUE: kept here so
// that the other questions about files can compare a name with the input.
HANDLE inputHandle();

// Records handle, or INVALID_HANDLE_VALUE once the input is closed.
void setInputHandle(HANDLE handle);
