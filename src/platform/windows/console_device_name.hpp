#pragma once

#include <string_view>

// Whether a file name, as given or as GetFullPathNameW makes it whole, names
// the console: CON, CONIN$ or CONOUT$ in any case, alone or after the device
// prefix \\.\ or \\?\. Windows reads these names without any file behind
// them, so the name alone tells, without opening anything.
bool isConsoleDeviceName(std::u16string_view name);
