/*
 * Converts a narrow name to UTF-16, then copies it unit for unit, which equal character sizes keep
 * lossless.
 */
#include "platform/windows/wide_name.hpp"

#include "platform/windows/wide_text.hpp"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

std::wstring wideName(const char* name) {
    const std::u16string wide = wideFromNarrow(name);
    return std::wstring(wide.begin(), wide.end());
}
