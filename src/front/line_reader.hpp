#pragma once

#include <cstddef>
#include <functional>
#include <utility>

constexpr std::size_t LINE_BUFFER_SIZE = 256; // one line piece: at most 255 characters

enum class LineStatus { Line, End, ReadError };

// Where the reader's bytes come from: reads up to capacity bytes into buffer
// and returns how many it read, 0 at the end of the input, -1 when reading
// failed.
using InputSource = std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

// Reads the S-record file in line pieces: characters up to and including a
// line feed or a carriage return, at most LINE_BUFFER_SIZE - 1 of them, or up
// to the end of the file. Bytes are taken as they are, zero bytes included.
class LineReader {
public:
    explicit LineReader(InputSource source) : source_(std::move(source)) {}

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

    static constexpr std::size_t READ_BUFFER_SIZE = 64 * 1024;
    InputSource source_;
    char buffer_[READ_BUFFER_SIZE + LINE_BUFFER_SIZE];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};
