#include "front/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads from an open descriptor, as the program reads its input file.
InputSource descriptorSource(int fd) {
    return [fd](char* buffer, std::size_t capacity) -> std::ptrdiff_t { return ::read(fd, buffer, capacity); };
}

// Reads the text back from a temporary file, piece by piece.
std::vector<std::string> piecesOf(const std::string& text) {
    char path[] = "/tmp/hexflat-lines-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::lseek(fd, 0, SEEK_SET);
    ::unlink(path);

    LineReader reader(descriptorSource(fd));
    std::vector<std::string> pieces;
    const char* line = nullptr;
    std::size_t length = 0;
    LineStatus status;
    while ((status = reader.next(line, length)) == LineStatus::Line) pieces.emplace_back(line, length);
    EXPECT_EQ(status, LineStatus::End);
    ::close(fd);
    return pieces;
}

using Pieces = std::vector<std::string>;

TEST(LineReader, SplitsAtLineFeedsAndCarriageReturns) {
    EXPECT_EQ(piecesOf(""), Pieces{});
    EXPECT_EQ(piecesOf("S1\nS2\n"), (Pieces{"S1\n", "S2\n"}));
    EXPECT_EQ(piecesOf("S1\r\nS2"), (Pieces{"S1\r", "\n", "S2"}));
    EXPECT_EQ(piecesOf("S1\rS2\r"), (Pieces{"S1\r", "S2\r"}));
    EXPECT_EQ(piecesOf("\n\n"), (Pieces{"\n", "\n"}));
    EXPECT_EQ(piecesOf(std::string("a\0b\x1A\n\x1A", 6)), (Pieces{std::string("a\0b\x1A\n", 5), "\x1A"}));
}

TEST(LineReader, CutsLongLinesInto255CharacterPieces) {
    const std::string l254(254, 'A');
    EXPECT_EQ(piecesOf(l254 + "\n"), Pieces{l254 + "\n"});
    const std::string l255(255, 'B');
    EXPECT_EQ(piecesOf(l255 + "\n"), (Pieces{l255, "\n"}));
    const std::string l600(600, 'C');
    EXPECT_EQ(piecesOf(l600), (Pieces{l600.substr(0, 255), l600.substr(255, 255), l600.substr(510)}));
}

TEST(LineReader, PiecesStraddlingTheReadBufferComeWhole) {
    std::string text;
    Pieces expected;
    for (int i = 0; i < 20000; ++i) {
        std::string line = "S1" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), 'x') + "\n";
        expected.push_back(line);
        text += line;
    }
    EXPECT_EQ(piecesOf(text), expected);
}

TEST(LineReader, AFailingReadIsAnError) {
    // Reading a folder fails with EISDIR.
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    LineReader reader(descriptorSource(fd));
    const char* line = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(reader.next(line, length), LineStatus::ReadError);
    ::close(fd);
}

// A read that fails after some lines came: the lines before it are handed
// over, the piece the failure cut off is not. A stream socket whose peer
// closes with data of its own unread makes the next read fail (ECONNRESET)
// once the data already sent has been read.
TEST(LineReader, AReadThatFailsAfterSomeLinesEndsWithAnError) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::string sent = "S1\nS2\r\nS3 cut off";
    ASSERT_EQ(::write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ASSERT_EQ(::write(fds[0], "x", 1), 1); // left unread by the peer
    ::close(fds[1]);

    LineReader reader(descriptorSource(fds[0]));
    Pieces pieces;
    const char* line = nullptr;
    std::size_t length = 0;
    LineStatus status;
    while ((status = reader.next(line, length)) == LineStatus::Line) pieces.emplace_back(line, length);
    EXPECT_EQ(status, LineStatus::ReadError);
    EXPECT_EQ(pieces, (Pieces{"S1\n", "S2\r", "\n"}));
    ::close(fds[0]);
}

} // namespace
