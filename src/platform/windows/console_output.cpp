#include "platform/console_output.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include <windows.h>

#include "platform/windows/crlf_text.hpp"
#include "text/formatted_text.hpp"

namespace {

constexpr UINT SHIFT_JIS_CODE_PAGE = 932;

// A console shows characters, not bytes: the Shift_JIS text is turned into
// them here, so that it reads right whatever the console's code page.
bool showOnConsole(HANDLE console, std::string_view text) {
    const int length = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(SHIFT_JIS_CODE_PAGE, 0, text.data(), length, nullptr, 0);
    if (units <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(SHIFT_JIS_CODE_PAGE, 0, text.data(), length, wide.data(), units);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(units);
    while (left > 0) {
        DWORD shown = 0;
        if (!WriteConsoleW(console, next, left, &shown, nullptr) || shown == 0) break;
        next += shown;
        left -= shown;
    }
    return true;
}

void writeText(std::string_view text) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode) && showOnConsole(out, text)) return;
    // A file or a pipe: the bytes through the C library's buffer, every line
    // end as Windows writes one.
    const std::string bytes = crlfText(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace

void printConsole(const char* format, ...) {
    std::va_list values;
    va_start(values, format);
    writeText(formattedText(format, values));
    va_end(values);
}
