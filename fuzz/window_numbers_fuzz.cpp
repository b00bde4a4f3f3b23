// The text after "ROM=" of one or two options (separated by a zero byte in the
// input, as two arguments are): the reader never reads past the terminator,
// agrees with the C library wherever a number fits in 32 bits, and every
// window it leaves is consistent; a window found valid is one the run can use.
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "front/window_numbers.hpp"
#include "fuzz_check.hpp"

namespace {

// One number against strtoull, which reads the same syntax but does not stop
// at 32 bits.
void checkNumber(const char* text, std::size_t length) {
    const HexNumber number = readWindowNumber(text);
    FUZZ_CHECK(number.rest >= text && number.rest <= text + length);

    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const bool negative = *p == '-';

    errno = 0;
    char* libraryRest = nullptr;
    const unsigned long long value = std::strtoull(text, &libraryRest, 16);
    if (libraryRest == text) {
        FUZZ_CHECK(!number.ok && number.rest <= text + length);
        return;
    }
    FUZZ_CHECK(number.ok);
    const unsigned long long magnitude = negative ? 0ull - value : value;
    if (errno != ERANGE && magnitude <= 0xFFFFFFFFull) {
        FUZZ_CHECK(number.rest == libraryRest);
        FUZZ_CHECK(number.value == static_cast<std::uint32_t>(value));
    } else {
        // Past 32 bits: the number ends right after the digit that carried it over.
        FUZZ_CHECK(number.value == (negative ? 0x80000000u : 0x7FFFFFFFu));
        FUZZ_CHECK(number.rest <= libraryRest);
    }
}

RomWindow checkOption(const char* text, std::size_t length, const RomWindow& previous) {
    checkNumber(text, length);
    const WindowNumbers numbers = readWindowNumbers(text);
    FUZZ_CHECK(!numbers.hasSeparator || numbers.hasStart);
    FUZZ_CHECK(!numbers.hasEnd || numbers.hasSeparator);
    if (numbers.hasSeparator) {
        const HexNumber start = readWindowNumber(text);
        FUZZ_CHECK(start.rest < text + length && numbers.separator == *start.rest);
        checkNumber(start.rest + 1, length - static_cast<std::size_t>(start.rest + 1 - text));
    }

    const RomWindow window = applyWindowNumbers(previous, numbers);
    FUZZ_CHECK(window.start == (numbers.hasStart ? numbers.start : previous.start));
    FUZZ_CHECK(window.size == static_cast<std::uint32_t>(window.end - window.start + 1u));
    if (!numbers.hasSeparator || numbers.separator != ',') {
        FUZZ_CHECK(window.size == DEFAULT_WINDOW_SIZE);
    } else {
        FUZZ_CHECK(window.end == (numbers.hasEnd ? numbers.end : previous.end));
    }

    switch (checkWindow(window)) {
    case WindowCheck::Valid:
        FUZZ_CHECK(window.start < window.end);
        FUZZ_CHECK(window.size >= 16 && window.size <= 0x00FFFFFF);
        FUZZ_CHECK(static_cast<std::uint64_t>(window.end) - window.start + 1 == window.size);
        break;
    case WindowCheck::AddressError:
        FUZZ_CHECK(window.start >= window.end);
        break;
    case WindowCheck::SizeError:
        FUZZ_CHECK(window.start < window.end && (window.size < 16 || window.size > 0x00FFFFFF));
        break;
    }
    return window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RomWindow window;
    std::size_t from = 0;
    for (int option = 0; option < 2 && from <= size; ++option) {
        const void* zero = from < size ? std::memchr(data + from, 0, size - from) : nullptr;
        const std::size_t length =
            (zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - data) : size) - from;
        // Exactly the text and its terminator: a read past it is a finding.
        std::unique_ptr<char[]> text(new char[length + 1]);
        std::memcpy(text.get(), data + from, length);
        text[length] = '\0';
        window = checkOption(text.get(), length, window);
        from += length + 1;
    }
    return 0;
}
