#include "front/input_stream.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

int inputStream = -1;

bool openInputStream(const char* path) {
    inputStream = ::open(path, O_RDONLY | O_CLOEXEC);
    return inputStream >= 0;
}

void closeInputStream() {
    if (inputStream >= 0) ::close(inputStream);
    inputStream = -1;
}

// Moves what is left to the front of the buffer and reads until a whole piece
// is available, the file ends or a read fails.
bool LineReader::refill() {
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (!eof_ && !failed_ && end_ < kBufferSize) {
        const ssize_t got = ::read(fd_, buffer_ + end_, kBufferSize - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            if (end_ >= LINE_BUFFER_SIZE - 1) break;
        } else if (got == 0) {
            eof_ = true;
        } else if (errno != EINTR) {
            failed_ = true;
        }
    }
    return end_ > begin_;
}

LineStatus LineReader::next(const char*& line, std::size_t& length) {
    constexpr std::size_t kMaxPiece = LINE_BUFFER_SIZE - 1;
    if (end_ - begin_ < kMaxPiece && !eof_ && !failed_) refill();

    const std::size_t available = end_ - begin_;
    const std::size_t limit = available < kMaxPiece ? available : kMaxPiece;
    const char* start = buffer_ + begin_;
    std::size_t taken = 0;
    bool ended = false;
    while (taken < limit) {
        const char c = start[taken++];
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
    }

    // A piece is whole when it ends in a line end, fills the buffer, or is
    // the last of the file. What a failed read cut off is never decoded.
    const bool whole = ended || taken == kMaxPiece || (eof_ && !failed_);
    if (taken == 0 || !whole) {
        if (failed_) return LineStatus::ReadError;
        return LineStatus::End;
    }
    line = start;
    length = taken;
    begin_ += taken;
    return LineStatus::Line;
}
