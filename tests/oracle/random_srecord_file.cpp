#include "random_srecord_file.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <random>

#include "srecord_builder.hpp"

namespace {

// Plain modulo on the generator's own output: the same files from every
// standard library, unlike the distributions.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    std::uint32_t below(std::uint64_t n) { return static_cast<std::uint32_t>(next64() % n); }
    std::uint32_t between(std::uint64_t low, std::uint64_t high) {
        return static_cast<std::uint32_t>(low + next64() % (high - low + 1));
    }
    bool chance(unsigned percent) { return below(100) < percent; }
    std::mt19937& engine() { return engine_; }

private:
    std::uint64_t next64() { return (static_cast<std::uint64_t>(engine_()) << 32) | engine_(); }
    std::mt19937 engine_;
};

std::string hex(std::uint32_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
    }
    return text;
}

std::uint64_t lastAddress(const OracleRecord& r) { return std::uint64_t{r.address} + r.data.size() - 1; }

// A type that can hold the address; the smallest one most of the time.
char typeFor(std::uint32_t address, Dice& dice) {
    const char smallest = address <= 0xFFFF ? '1' : address <= 0xFFFFFF ? '2' : '3';
    if (smallest == '3' || dice.chance(70)) return smallest;
    return static_cast<char>(dice.between(static_cast<unsigned char>(smallest), '3'));
}

class RecordPlanner {
public:
    RecordPlanner(OracleCase& c, Dice& dice) : c_(c), dice_(dice) {}

    // Adds a record of n bytes at address unless it would overlap one placed before.
    bool add(std::uint64_t address, std::size_t n) {
        if (n == 0 || address + n - 1 > 0xFFFFFFFFull) return false;
        const std::uint64_t last = address + n - 1;
        // The first span that begins after this record, and the one before it.
        const auto next = taken_.upper_bound(address);
        if (next != taken_.end() && next->first <= last) return false;
        if (next != taken_.begin() && std::prev(next)->second >= address) return false;
        taken_.emplace(address, last);
        OracleRecord record;
        record.address = static_cast<std::uint32_t>(address);
        record.type = typeFor(record.address, dice_);
        for (std::size_t i = 0; i < n; ++i) record.data.push_back(static_cast<std::uint8_t>(dice_.below(256)));
        c_.records.push_back(record);
        return true;
    }

    // Scattered records: mostly inside the window, some across its end, some
    // outside it, some that begin below it and reach into it.
    void scatter(unsigned count) {
        const std::uint64_t start = c_.start;
        const std::uint64_t end = c_.end;
        for (unsigned i = 0; i < count; ++i) {
            const std::size_t n = dice_.between(1, 64);
            const unsigned kind = dice_.below(100);
            if (kind < 70) {
                add(dice_.between(start, end), n);
            } else if (kind < 80) {
                add(end - dice_.below(std::min<std::uint64_t>(n, end - start + 1)), n);
            } else if (kind < 90) {
                if (end < 0xFFFFFFFFull)
                    add(dice_.between(end + 1, std::min<std::uint64_t>(end + 0x1000, 0xFFFFFFFF)), n);
            } else if (start > 0) {
                const std::uint64_t below = std::min<std::uint64_t>(start, 64);
                add(start - dice_.between(1, below), n);
            }
        }
    }

    // Contiguous full records over a span of the window, in order.
    void fill(std::uint64_t from, std::uint64_t bytes) {
        for (std::uint64_t at = from; at < from + bytes && at <= c_.end; at += 64) add(at, 64);
    }

private:
    OracleCase& c_;
    Dice& dice_;
    std::map<std::uint64_t, std::uint64_t> taken_; // first and last address of every record
};

// A window of the given size that lies within [lowest, highest].
void placeWindow(OracleCase& c, Dice& dice, std::uint64_t lowest, std::uint64_t highest, std::uint32_t size) {
    const std::uint64_t start = dice.between(lowest, highest - size + 1);
    c.start = static_cast<std::uint32_t>(start);
    c.end = static_cast<std::uint32_t>(start + size - 1);
}

// One record line with its line end.
std::string recordLine(const OracleRecord& record, bool twos, const std::string& lineEnd) {
    return srec::recordLine(
        record.type - '0', record.address, record.data,
        {twos ? srec::ChecksumRule::TwosComplement : srec::ChecksumRule::OnesComplement, 0, lineEnd});
}

std::uint32_t windowSize(Dice& dice) {
    const unsigned kind = dice.below(10);
    if (kind < 4) return dice.between(16, 256);
    if (kind < 9) return dice.between(257, 0x10000);
    return dice.between(0x10001, 0x100000);
}

} // namespace

OracleCase makeOracleCase(OracleProfile profile, std::uint32_t seed) {
    Dice dice(seed * 7919u + static_cast<std::uint32_t>(profile));
    OracleCase c;
    static const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    c.lineEnd = lineEnds[dice.below(3)];
    RecordPlanner planner(c, dice);

    switch (profile) {
    case OracleProfile::S1Window:
        placeWindow(c, dice, 0, 0xFFFF, std::min<std::uint32_t>(windowSize(dice), 0x8000));
        break;
    case OracleProfile::S2Window:
        placeWindow(c, dice, 0, 0xFFFFFF, windowSize(dice));
        break;
    case OracleProfile::S3Window:
    case OracleProfile::TwosComplement:
        placeWindow(c, dice, 0, 0xFFFFFFFF, windowSize(dice));
        c.twos = profile == OracleProfile::TwosComplement;
        break;
    case OracleProfile::TopOfAddresses: {
        const std::uint32_t size = windowSize(dice);
        placeWindow(c, dice, 0x100000000ull - size, 0xFFFFFFFF, size);
        break;
    }
    case OracleProfile::DenseLarge: {
        const std::uint32_t size = dice.between(0x10001, 0x60000);
        placeWindow(c, dice, 0, 0xFFFFFFFF, size);
        c.twos = dice.chance(30);
        // Runs longer than 64 KiB, whole and in pieces.
        planner.fill(c.start + dice.below(64), dice.between(0x10000, size - 64));
        planner.scatter(dice.below(40));
        break;
    }
    case OracleProfile::ManyScattered: {
        // More records and more record bytes than the program holds back
        // before writing, in random order over a large window.
        placeWindow(c, dice, 0, 0xFFFFFFFF, dice.between(0x400000, 0xFFFFFF));
        c.twos = dice.chance(30);
        planner.scatter(dice.between(70000, 80000));
        break;
    }
    case OracleProfile::DefaultWindow:
        c.romOption = false;
        c.start = 0;
        c.end = 0x1FFFF;
        c.twos = dice.chance(20);
        break;
    }
    if (profile != OracleProfile::DenseLarge) planner.scatter(dice.below(81));
    if (profile != OracleProfile::DenseLarge || dice.chance(50)) {
        std::shuffle(c.records.begin(), c.records.end(), dice.engine());
    }
    return c;
}

std::string OracleCase::hexflatFile() const {
    std::string file = "S00F000068656C6C6F202020202000003C" + lineEnd;
    for (const OracleRecord& r : records) file += recordLine(r, twos, lineEnd);
    if (records.size() <= 0xFFFF) {
        file += recordLine(OracleRecord{'5', static_cast<std::uint32_t>(records.size()), {}}, twos, lineEnd);
    }
    file += std::string(twos ? "S9030000FD" : "S9030000FC") + lineEnd;
    return file;
}

std::string OracleCase::objcopyFile() const {
    std::string file = "S00F000068656C6C6F202020202000003C\n";
    bool startSupplied = false;
    bool endSupplied = false;
    for (const OracleRecord& r : records) {
        // The bytes of the record that lie inside the window, cut at either end.
        const std::uint64_t first = std::max<std::uint64_t>(r.address, start);
        const std::uint64_t last = std::min<std::uint64_t>(lastAddress(r), end);
        if (first > last) continue;
        OracleRecord clipped = r;
        clipped.type = '3'; // the cut address may not fit the record's own type
        clipped.address = static_cast<std::uint32_t>(first);
        clipped.data.assign(r.data.begin() + static_cast<std::ptrdiff_t>(first - r.address),
                            r.data.begin() + static_cast<std::ptrdiff_t>(last - r.address + 1));
        startSupplied = startSupplied || clipped.address == start;
        endSupplied = endSupplied || lastAddress(clipped) == end;
        file += recordLine(clipped, false, "\n");
    }
    if (!startSupplied) file += recordLine(OracleRecord{'3', start, {0xFF}}, false, "\n");
    if (!endSupplied) file += recordLine(OracleRecord{'3', end, {0xFF}}, false, "\n");
    return file + "S70500000000FA\n";
}

std::string OracleCase::expectedReports() const {
    std::string console;
    if (romOption) {
        console += "Start=" + hex(start, 8) + "  End=" + hex(end, 8) + " Size=" + hex(end - start + 1, 8) + " \n";
    }
    for (const OracleRecord& r : records) {
        if (r.address < start || r.address > end) console += "Address Over!! " + hex(r.address, 8) + " \n";
    }
    return console;
}

std::string OracleCase::describe() const {
    const char* ending = lineEnd == "\n" ? "LF" : lineEnd == "\r\n" ? "CRLF" : "CR";
    return "window " + hex(start, 8) + ".." + hex(end, 8) + (romOption ? "" : " (default)") + (twos ? ", /C" : "") +
           ", " + std::to_string(records.size()) + " records, " + ending;
}
