#pragma once

#include <string_view>

// Whether the device numbers belong to a terminal by the kernel's table of
// terminal drivers (the text of Linux's /proc/tty/drivers): a line for each
// driver, its name, its /dev name, its major number, its minor number or
// range of them ("0-1048575"), and its kind.
bool ttyDriversHoldDevice(std::string_view drivers, unsigned major, unsigned minor);
