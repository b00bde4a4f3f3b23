#pragma once

#include <cstddef>

constexpr std::size_t LINE_BUFFER_SIZE = 256; // one line piece: at most 255 characters

enum class LineStatus { Line, End, ReadError };

// Reads the S-record file in line pieces: characters up to and including a
// line feed or a carriage return, at most LINE_BUFFER_SIZE - 1 of them, or up
// to the end of the file. Bytes are taken as they are, zero bytes included.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // On Line, line and length describe the piece; the memory stays valid
    // until the next call.
    LineStatus next(const char*& line, std::size_t& length);

    // The characters read ahead, from the next piece on: text and the
    // returned count describe them, valid until the next call. It reads
    // more first when next() would, so whatever a next piece holds is
    // there, unless the file ends or a read fails before it.
    std::size_t readAhead(const char*& text);
    // Passes over n of those characters, which must be whole pieces that
    // each end in a line end: next() goes on after them as it would have
    // after giving them piece by piece.
    void skip(std::size_t n) { begin_ += n; }

private:
    bool refill();

    static constexpr std::size_t kBufferSize = 64 * 1024;
    int fd_;
    char buffer_[kBufferSize + LINE_BUFFER_SIZE];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

// The process-wide input stream: the S-record file, open or absent (-1).
extern int inputStream;

// Opens path for reading; returns false when it cannot be opened.
bool openInputStream(const char* path);
void closeInputStream();
