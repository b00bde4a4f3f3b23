#include "platform/program_arguments.hpp"

#include <string>
#include <vector>

#include <windows.h>

#include "platform/windows/command_line_words.hpp"
#include "platform/windows/wide_text.hpp"

// main's arguments are in the system's code page, which cannot hold every
// file name: the wide command line is split here instead, and each argument
// kept in the form that wideName turns back into the very same UTF-16.
ProgramArguments programArguments(int, char**) {
    static std::vector<std::string> texts;
    static std::vector<const char*> values;
    const auto* line = reinterpret_cast<const char16_t*>(GetCommandLineW());
    for (const std::u16string& word : splitCommandLine(line)) texts.push_back(narrowFromWide(word));
    for (const std::string& text : texts) values.push_back(text.c_str());
    values.push_back(nullptr);
    return ProgramArguments{static_cast<int>(texts.size()), values.data()};
}
