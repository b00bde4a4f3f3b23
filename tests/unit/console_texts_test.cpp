#include "text/console_texts.hpp"

#include <gtest/gtest.h>

#include "text/utf8_text.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <string>

namespace {

#if defined(_WIN32)

// Windows converts by itself, through UTF-16.
bool hasCp932Converter() { return true; }

// The text in code page 932, as Windows converts it from UTF-8.
std::string cp932(const std::string& utf8) {
    const int length = static_cast<int>(utf8.size());
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), length)));
    std::string out(wide.size() * 2, '\0');
    const int units = static_cast<int>(wide.size());
    out.resize(static_cast<std::size_t>(
        WideCharToMultiByte(932, 0, wide.data(), units, out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

// The characters of the code page 932 text, in UTF-8, as Windows converts them.
std::string fromCp932(const std::string& bytes) {
    const int length = static_cast<int>(bytes.size());
    std::wstring wide(bytes.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(932, 0, bytes.data(), length, wide.data(), length)));
    std::string out(wide.size() * 3, '\0');
    const int units = static_cast<int>(wide.size());
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out.data(),
                                                            static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

#else

// True when the C library can convert UTF-8 to code page 932. A cross C library run under an
// emulator comes without its converter modules.
bool hasCp932Converter() {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

// The text converted by iconv from one encoding to the other.
std::string converted(const char* to, const char* from, const std::string& text) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = text;
    std::string out(in.size() * 3 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1)) << text;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The text in code page 932, as iconv converts it from UTF-8, and back.
std::string cp932(const std::string& utf8) { return converted("CP932", "UTF-8", utf8); }
std::string fromCp932(const std::string& bytes) { return converted("UTF-8", "CP932", bytes); }

#endif

struct TextCase {
    const char* name;
    const char* bytes;
    const char* utf8;
};

class ConsoleTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ConsoleTexts, AreTheShiftJisEncodingOfTheText) {
    if (!hasCp932Converter()) GTEST_SKIP() << "this C library has no converter from UTF-8 to CP932";
    EXPECT_EQ(std::string(GetParam().bytes), cp932(GetParam().utf8));
    EXPECT_EQ(fromCp932(GetParam().bytes), GetParam().utf8);
}

// The program's own conversion, which a terminal shows: every character of
// every text is in its table, whether or not the C library converts.
TEST_P(ConsoleTexts, ShowAtATerminalAsTheirCharacters) { EXPECT_EQ(utf8Text(GetParam().bytes), GetParam().utf8); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    All, ConsoleTexts,
    ::testing::Values(
        TextCase{"usage1", TEXT_USAGE_LINE_1, "Ｓフォーマット→バイナリ変換プログラム v0.5 hexflat project \n"},
        TextCase{"usage2", TEXT_USAGE_LINE_2, "開始アドレスから終了アドレスまでをバイナリデータに変換していきます\n"},
        TextCase{"usage3", TEXT_USAGE_LINE_3, "空きエリアはFFHとなります、またエリア外は無視されます。\n"},
        TextCase{"usage4", TEXT_USAGE_LINE_4, "hexflat 入力フアイル　出力フアイル  /opt\n"},
        TextCase{"usage5", TEXT_USAGE_LINE_5, "       /ROM=Start,End  ..... ROMへ切出す開始と終了アドレス\n"},
        TextCase{"usage6", TEXT_USAGE_LINE_6, "       /C     .............. チェックサム演算を１から２の補数へ変更\n"},
        TextCase{"usage7", TEXT_USAGE_LINE_7, "       /O     .............. オーバーライト確認をしない\n"},
        TextCase{"usage8", TEXT_USAGE_LINE_8, "例）hexflat INfile.mot OUTfile.bin /ROM=18000,2FFFF\n"},
        TextCase{"usage9", TEXT_USAGE_LINE_9, "Sフアイルの空間0～FFFFFFFFHより18000H～2FFFFHをバイナリに変換\n"},
        TextCase{"window", TEXT_WINDOW_LINE, "Start=%08lX  End=%08lX Size=%08lX \n"},
        TextCase{"addressSet", TEXT_ADDRESS_SET_ERROR, "address set err!\n"},
        TextCase{"romSize", TEXT_ROM_SIZE_ERROR, "ROM Size Err!   16B ... 16MB \n"},
        TextCase{"notFound", TEXT_INPUT_NOT_FOUND, "データーファイルが見つかりません。\n"},
        TextCase{"unreadable", TEXT_INPUT_UNREADABLE, "データーファイルが読めません。\n"},
        TextCase{"sameFile", TEXT_SAME_FILE, "入力ファイルと出力ファイルが同じです。\n"},
        TextCase{"bell", TEXT_BELL, "\a"},
        TextCase{"question", TEXT_OVERWRITE_QUESTION, "すでに同名のファイルが存在します、上書きしますか？［Ｙ／Ｎ］。\n"},
        TextCase{"aborted", TEXT_RUN_ABORTED, "処理を中断します。\n"},
        TextCase{"notCreated", TEXT_OUTPUT_NOT_CREATED, "出力ファイルが作成出来ません。\n"},
        TextCase{"outOfMemory", TEXT_OUT_OF_MEMORY, "メモリが足りません。\n"},
        TextCase{"done", TEXT_CONVERSION_DONE, "変換終了\n"},
        TextCase{"addressOver", TEXT_ADDRESS_OVER, "Address Over!! %08lX \n"},
        TextCase{"lineSize", TEXT_LINE_SIZE_ERROR, "Line Size Err %d"},
        TextCase{"checksum", TEXT_CHECKSUM_ERROR, "\nチェックサムエラー\n"},
        TextCase{"sum", TEXT_CHECKSUM_SUM, "\nSUM:%04X  : %04X\n"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(ConsoleTexts, CharactersWhoseMappingDiffersHaveTheirCodePage932Bytes) {
    const std::string line4 = TEXT_USAGE_LINE_4;
    EXPECT_NE(line4.find("\x81\x40"), std::string::npos); // ideographic space
    const std::string line9 = TEXT_USAGE_LINE_9;
    EXPECT_EQ(line9.find("0\x81\x60"
                         "FFFFFFFFH"),
              1u + 8u + 6u); // the tildes are 0x81 0x60
    EXPECT_NE(line9.find("18000H\x81\x60"
                         "2FFFFH"),
              std::string::npos);
}

} // namespace
