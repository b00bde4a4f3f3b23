#include "expected_console.hpp"

#include <cstdio>

namespace e2e::text {
namespace {

template <typename... Values>
Bytes formatted(const char* format, Values... values) {
    char buffer[128];
    int length = std::snprintf(buffer, sizeof buffer, format, values...);
    return Bytes(buffer, static_cast<std::size_t>(length));
}

} // namespace

Bytes usageScreen() {
    return lineEnds(sjis("Ｓフォーマット→バイナリ変換プログラム v0.5 hexflat project \n") +
                    sjis("開始アドレスから終了アドレスまでをバイナリデータに変換していきます\n") +
                    sjis("空きエリアはFFHとなります、またエリア外は無視されます。\n") +
                    sjis("hexflat 入力フアイル　出力フアイル  /opt\n") +
                    sjis("       /ROM=Start,End  ..... ROMへ切出す開始と終了アドレス\n") +
                    sjis("       /C     .............. チェックサム演算を１から２の補数へ変更\n") +
                    sjis("       /O     .............. オーバーライト確認をしない\n") +
                    sjis("例）hexflat INfile.mot OUTfile.bin /ROM=18000,2FFFF\n") +
                    sjis("Sフアイルの空間0～FFFFFFFFHより18000H～2FFFFHをバイナリに変換\n"));
}

Bytes windowLine(std::uint32_t start, std::uint32_t end, std::uint32_t size) {
    return lineEnds(formatted("Start=%08X  End=%08X Size=%08X \n", start, end, size));
}

Bytes addressSetError() { return lineEnds("address set err!\n"); }
Bytes romSizeError() { return lineEnds("ROM Size Err!   16B ... 16MB \n"); }

Bytes inputMissing() { return lineEnds(sjis("データーファイルが見つかりません。\n")); }
Bytes inputUnreadable() { return lineEnds(sjis("データーファイルが読めません。\n")); }
Bytes outputFailed() { return lineEnds(sjis("出力ファイルが作成出来ません。\n")); }
Bytes sameFile() { return lineEnds(sjis("入力ファイルと出力ファイルが同じです。\n")); }
Bytes overwriteQuestion() {
    return lineEnds("\a" + sjis("すでに同名のファイルが存在します、上書きしますか？［Ｙ／Ｎ］。\n"));
}
Bytes declined() { return lineEnds(sjis("処理を中断します。\n")); }
Bytes completed() { return lineEnds(sjis("変換終了\n")); }

Bytes addressOver(std::uint32_t address) { return lineEnds(formatted("Address Over!! %08X \n", address)); }
Bytes lineSizeError(int dataLength) { return lineEnds(formatted("Line Size Err %d", dataLength)); }
Bytes checksumError(std::uint16_t expected, std::uint16_t stated) {
    return lineEnds("\a" + sjis("\nチェックサムエラー\n") +
                    formatted("\nSUM:%04X  : %04X\n", unsigned{expected}, unsigned{stated}));
}

} // namespace e2e::text
