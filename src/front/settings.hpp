#pragma once

#include <cstdint>
#include <string>

// The address window that the output image stands for: the byte at offset k
// of the image is target address start + k.
struct RomWindow {
    std::uint32_t start = 0x00000000;
    std::uint32_t end = 0x0001FFFF;  // inclusive
    std::uint32_t size = 0x00020000; // end - start + 1
};

constexpr std::uint32_t DEFAULT_WINDOW_SIZE = 0x00020000;
constexpr std::uint32_t MIN_WINDOW_SIZE = 0x00000010;
constexpr std::uint32_t MAX_WINDOW_SIZE = 0x00FFFFFF;

// Everything the command line decides for one run.
struct ConversionSettings {
    std::string inputPath;
    std::string outputPath;
    RomWindow window;
    bool twosComplementChecksum = false; // /C
    bool skipOverwriteConfirm = false;   // /O
};
