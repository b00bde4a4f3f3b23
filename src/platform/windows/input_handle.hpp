#pragma once

#include <windows.h>

// The handle of the open input file, or INVALID_HANDLE_VALUE.
HANDLE inputHandle();
