// readHexPair over a whole line: every call takes at most two characters,
// never passes the line end, and returns exactly the pair it took.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_check.hpp"
#include "srecord/hex_pair.hpp"

namespace {

int upperHexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A buffer of exactly the line's length: a read past its end is a finding.
    std::unique_ptr<char[]> line(new char[size > 0 ? size : 1]);
    for (std::size_t i = 0; i < size; ++i) line[i] = static_cast<char>(data[i]);

    LineCursor cursor{line.get(), size};
    for (;;) {
        const std::size_t before = cursor.position;
        const int value = readHexPair(cursor);
        const std::size_t moved = cursor.position - before;
        FUZZ_CHECK(cursor.position <= size);
        FUZZ_CHECK(value >= -1 && value <= 255);
        if (before == size) {
            FUZZ_CHECK(value == -1 && moved == 0);
            break;
        }
        const int high = upperHexDigit(data[before]);
        const int low = before + 1 < size ? upperHexDigit(data[before + 1]) : -1;
        if (high < 0) {
            FUZZ_CHECK(value == -1 && moved == 1);
        } else if (low < 0) {
            FUZZ_CHECK(value == -1 && moved == (before + 1 < size ? 2u : 1u));
        } else {
            FUZZ_CHECK(value == high * 16 + low && moved == 2);
        }
    }
    return 0;
}
