/*
 * Checks that ttyDriversHoldDevice finds a device number in text laid out like /proc/tty/drivers.
 * A device is held when a line has its major number and its minor is that line's number or within
 * its range, both ends included. Several lines can share a major, as 4 does here, so a line that
 * fails on the minor must not end the search.
 */
#include "platform/posix/tty_drivers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// /proc/tty/drivers of a machine with a USB serial adapter.
const std::string DRIVERS = "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
                            "/dev/console         /dev/console    5       1 system:console\n"
                            "/dev/ptmx            /dev/ptmx       5       2 system\n"
                            "/dev/vc/0            /dev/vc/0       4       0 system:vtmaster\n"
                            "usbserial            /dev/ttyUSB   188 0-511 serial\n"
                            "serial               /dev/ttyS       4 64-111 serial\n"
                            "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
                            "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
                            "unknown              /dev/tty        4 1-63 console\n";

struct DeviceCase {
    const char* name;
    unsigned major;
    unsigned minor;
    bool terminal;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of DeviceCase;
// a failure then shows the row's name instead of its raw bytes.
void PrintTo(const DeviceCase& row, std::ostream* os) { *os << row.name; }

class TtyDrivers : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(TtyDrivers, HoldTheDevicesOfEveryTerminalDriver) {
    EXPECT_EQ(ttyDriversHoldDevice(DRIVERS, GetParam().major, GetParam().minor), GetParam().terminal);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Devices, TtyDrivers,
    ::testing::Values(DeviceCase{"DevTty", 5, 0, true}, DeviceCase{"DevConsole", 5, 1, true},
                      DeviceCase{"DevPtmx", 5, 2, true}, DeviceCase{"FirstVirtualConsole", 4, 1, true},
                      DeviceCase{"LastVirtualConsole", 4, 63, true}, DeviceCase{"FirstSerialLine", 4, 64, true},
                      DeviceCase{"LastSerialLine", 4, 111, true}, DeviceCase{"UsbSerialLine", 188, 3, true},
                      DeviceCase{"PseudoTerminal", 136, 7, true}, DeviceCase{"LastPseudoTerminal", 136, 1048575, true},
                      // Beside the ranges, and devices that are no terminal.
                      DeviceCase{"PastTheSerialLines", 4, 112, false}, DeviceCase{"PastDevPtmx", 5, 3, false},
                      DeviceCase{"DevNull", 1, 3, false}, DeviceCase{"DevZero", 1, 5, false},
                      DeviceCase{"UsbSerialPastItsRange", 188, 512, false}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TtyDrivers, TakeALastLineWithoutLineFeedAndSkipLinesThatMakeNoSense) {
    // 70 lies inside 64-111, and the text ends without a line feed.
    EXPECT_TRUE(ttyDriversHoldDevice("serial /dev/ttyS 4 64-111 serial", 4, 70));
    EXPECT_FALSE(ttyDriversHoldDevice("", 5, 0));
    // The last line has the major asked for and a range cut off after 3-, so reading it as a lone
    // 3 would wrongly match.
    EXPECT_FALSE(ttyDriversHoldDevice("garbage\nbroken /dev/x five 0 system\nhalf /dev/y 7 3-\n", 7, 3));
    // A line that cannot be read is passed over without ending the search; minor 0 is the range's
    // lower end.
    EXPECT_TRUE(ttyDriversHoldDevice("garbage\nacm /dev/ttyACM 166 0-255 serial\n", 166, 0));
}

} // namespace
