/*
 * Builds the exact bytes hexflat is expected to print, so that a test can compare a whole output
 * with them. A message's text is filled in by formatted or put into the wanted encoding by encoded
 * where it needs either, and lineEnds comes last, over the joined result. Nothing is kept between
 * calls, so a test can join several messages into one expected output.
 */
#include "expected_console.hpp"

#include <cstdio>
#include <string_view>

namespace e2e::text {
namespace {

template <typename... Values>
Bytes formatted(const char* format, Values... values) {
    char buffer[128];
    // snprintf returns the length of the full text even when it had to cut it, so a text must stay
    // below 128 characters; the longest here, the window line, has 44.
    int length = std::snprintf(buffer, sizeof buffer, format, values...);
    return Bytes(buffer, static_cast<std::size_t>(length));
}

// The characters as a terminal shows them, or as the bytes a file receives.
Bytes encoded(std::string_view utf8, Encoding encoding) {
    return encoding == Encoding::Utf8 ? Bytes(utf8) : sjis(utf8);
}

} // namespace

Bytes usageScreen(Encoding encoding) {
    return lineEnds(encoded("Ｓフォーマット→バイナリ変換プログラム v0.5 hexflat project \n"
                            "開始アドレスから終了アドレスまでをバイナリデータに変換していきます\n"
                            "空きエリアはFFHとなります、またエリア外は無視されます。\n"
                            "hexflat 入力フアイル　出力フアイル  /opt\n"
                            "       /ROM=Start,End  ..... ROMへ切出す開始と終了アドレス\n"
                            "       /C     .............. チェックサム演算を１から２の補数へ変更\n"
                            "       /O     .............. オーバーライト確認をしない\n"
                            "例）hexflat INfile.mot OUTfile.bin /ROM=18000,2FFFF\n"
                            "Sフアイルの空間0～FFFFFFFFHより18000H～2FFFFHをバイナリに変換\n",
                            encoding));
}

Bytes windowLine(std::uint32_t start, std::uint32_t end, std::uint32_t size) {
    return lineEnds(formatted("Start=%08X  End=%08X Size=%08X \n", start, end, size));
}

Bytes addressSetError() { return lineEnds("address set err!\n"); }
Bytes romSizeError() { return lineEnds("ROM Size Err!   16B ... 16MB \n"); }

Bytes inputMissing(Encoding encoding) { return lineEnds(encoded("データーファイルが見つかりません。\n", encoding)); }
Bytes inputUnreadable(Encoding encoding) { return lineEnds(encoded("データーファイルが読めません。\n", encoding)); }
Bytes outputFailed(Encoding encoding) { return lineEnds(encoded("出力ファイルが作成出来ません。\n", encoding)); }
Bytes sameFile(Encoding encoding) { return lineEnds(encoded("入力ファイルと出力ファイルが同じです。\n", encoding)); }
Bytes overwriteQuestion(Encoding encoding) {
    return lineEnds("\a" + encoded("すでに同名のファイルが存在します、上書きしますか？［Ｙ／Ｎ］。\n", encoding));
}
Bytes declined(Encoding encoding) { return lineEnds(encoded("処理を中断します。\n", encoding)); }
Bytes completed(Encoding encoding) { return lineEnds(encoded("変換終了\n", encoding)); }
Bytes outOfMemory(Encoding encoding) { return lineEnds(encoded("メモリが足りません。\n", encoding)); }

// Eight digits hold any 32-bit address, so each report has the same length, by which the bundled
// example's test steps through a row of them.
Bytes addressOver(std::uint32_t address) { return lineEnds(formatted("Address Over!! %08X \n", address)); }
Bytes lineSizeError(int dataLength) { return lineEnds(formatted("Line Size Err %d", dataLength)); }
Bytes checksumError(std::uint16_t expected, std::uint16_t stated, Encoding encoding) {
    // Variadic arguments promote a 16-bit value to int while %X takes unsigned, hence the
    // widening; 0x1F and 0x2A end the message with "SUM:001F  : 002A".
    return lineEnds("\a" + encoded("\nチェックサムエラー\n", encoding) +
                    formatted("\nSUM:%04X  : %04X\n", unsigned{expected}, unsigned{stated}));
}

} // namespace e2e::text
