#include "front/line_reader.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The index of the first line feed or carriage return among the first limit
// characters of text, or limit when there is none.
std::size_t lineEndIn(const char* text, std::size_t limit) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    for (; i + 16 <= limit; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int ends =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lineFeed), _mm_cmpeq_epi8(block, carriageReturn)));
        if (ends != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(ends)));
    }
#endif
    for (; i < limit; ++i) {
        if (text[i] == '\n' || text[i] == '\r') return i;
    }
    return limit;
}

} // namespace

// Moves what is left to the front of the buffer and reads until a whole piece
// is available, the file ends or a read fails.
bool LineReader::refill() {
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (!eof_ && !failed_ && end_ < READ_BUFFER_SIZE) {
        const std::ptrdiff_t got = source_(buffer_ + end_, READ_BUFFER_SIZE - end_);
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            if (end_ >= LINE_BUFFER_SIZE - 1) break;
        } else if (got == 0) {
            eof_ = true;
        } else {
            failed_ = true;
        }
    }
    return end_ > begin_;
}

std::size_t LineReader::readAhead(const char*& text) {
    if (end_ - begin_ < LINE_BUFFER_SIZE - 1 && !eof_ && !failed_) refill();
    text = buffer_ + begin_;
    return end_ - begin_;
}

LineStatus LineReader::next(const char*& line, std::size_t& length) {
    constexpr std::size_t MAX_PIECE_LENGTH = LINE_BUFFER_SIZE - 1;
    if (end_ - begin_ < MAX_PIECE_LENGTH && !eof_ && !failed_) refill();

    const std::size_t available = end_ - begin_;
    const std::size_t limit = available < MAX_PIECE_LENGTH ? available : MAX_PIECE_LENGTH;
    const char* start = buffer_ + begin_;
    const std::size_t lineEnd = lineEndIn(start, limit);
    const bool ended = lineEnd < limit;
    const std::size_t taken = ended ? lineEnd + 1 : limit;

    // A piece is whole when it ends in a line end, fills the buffer, or is
    // the last of the file. What a failed read cut off is never decoded.
    const bool whole = ended || taken == MAX_PIECE_LENGTH || (eof_ && !failed_);
    if (taken == 0 || !whole) {
        if (failed_) return LineStatus::ReadError;
        return LineStatus::End;
    }
    line = start;
    length = taken;
    begin_ += taken;
    return LineStatus::Line;
}
