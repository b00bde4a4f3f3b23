#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits a Windows command line, as GetCommandLineW gives it, into the
// program's name and its arguments by the rules of the C runtime's own
// start-up code: words are separated by spaces and tabs; double quotes group
// a word and are dropped; 2n backslashes before a quote give n backslashes,
// 2n+1 give n and a literal quote; two quotes inside a quoted part give one
// quote; any other backslash is kept. In the program's name, which is a
// file name, quotes only group and every backslash is kept.
std::vector<std::u16string> splitCommandLine(std::u16string_view commandLine);
