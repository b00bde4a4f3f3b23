#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One random conversion case: a window, a set of data records that never
// overlap one another, and the two S-record files that mean the same image
// to hexflat and to objcopy.
struct OracleRecord {
    char type = '3'; // '1', '2' or '3'
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
};

enum class OracleProfile {
    S1Window,       // windows within 0..FFFF, S1 records mostly
    S2Window,       // windows within 0..FFFFFF
    S3Window,       // windows anywhere
    TopOfAddresses, // windows that end at FFFFFFFF
    TwosComplement, // any window, two's complement checksums and /C
    DenseLarge,     // windows over 64 KiB filled with contiguous records
    ManyScattered,  // tens of thousands of records in random order, a large window
    DefaultWindow,  // no /ROM= option: 0..1FFFF
};

struct OracleCase {
    std::uint32_t start = 0;
    std::uint32_t end = 0x1FFFF;
    bool romOption = true; // false: the default window, no /ROM= option
    bool twos = false;
    std::string lineEnd;
    std::vector<OracleRecord> records; // in file order

    // For hexflat: the records in file order among header, count and end lines,
    // with the checksum rule of the case.
    std::string hexflatFile() const;
    // For objcopy: the records clipped to the window as hexflat takes them, a
    // byte at the window start and one at its end where no record supplies
    // them (0xFF, as hexflat's fill), one's complement checksums throughout.
    std::string objcopyFile() const;
    // What hexflat prints before its completion text: the window line and a
    // report for each record outside the window.
    std::string expectedReports() const;
    std::string describe() const;
};

OracleCase makeOracleCase(OracleProfile profile, std::uint32_t seed);
