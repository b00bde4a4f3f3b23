#include "front/output_image.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "front/settings.hpp"
#include "platform/posix/removal_on_signal.hpp"

// The image is built in the file, never in memory. Record bytes are held in a
// fixed pending area and written when it fills, or at the end: sorted into
// chunks of the image, each chunk's pieces in the order they came, so that a
// later record still wins over an earlier one at the same address. A chunk
// with a single piece (records in address order make one long piece) is
// written as it is; a chunk with many scattered pieces (records in random
// order) is read back, patched in memory and written whole, which costs two
// calls instead of one call per record.
//
// The 0xFF fill comes first, so that a full disk is found before any record
// line is handled. Where the file system can reserve the space of the whole
// image at once (fallocate), that reservation finds it instead, and the fill
// is written lazily: only just ahead of where record bytes are written or read
// back, and at the end for the rest. Records in address order then cover the
// image as it grows, and it is written once instead of twice. Elsewhere
// (devices, named pipes, file systems without the call, a failed reservation)
// the fill is written in full first, as ever.

namespace {

constexpr std::uint32_t CHUNK_SIZE = 64 * 1024;
constexpr std::size_t CHUNK_COUNT = (std::size_t{MAX_WINDOW_SIZE} + CHUNK_SIZE - 1) / CHUNK_SIZE;
constexpr std::size_t PENDING_SIZE = 1024 * 1024; // record bytes held before they are written
constexpr std::size_t MAX_PIECES = 32 * 1024;
// Reading a chunk back and writing it whole pays when its pieces are closer
// together than this on average.
constexpr std::uint32_t PATCH_SPACING = 4096;

// Record bytes waiting to be written: they go at offset of the image and lie
// at pending[at] onwards. A piece never crosses a chunk boundary.
struct Piece {
    std::uint32_t offset;
    std::uint32_t at;
    std::uint32_t length;
};

struct OutputStream {
    int fd = -1;
    int readFd = -1; // the same regular file opened for reading, or -1
    std::string path;
    bool removable = false; // the run created a regular file under this very name

    std::uint8_t pending[PENDING_SIZE];
    std::size_t pendingUsed = 0;
    Piece pieces[MAX_PIECES];
    std::size_t pieceCount = 0;

    // While pending pieces are written: the pieces of chunk c are
    // order[chunkFirst[c]] to order[chunkFirst[c + 1] - 1], in arrival order.
    std::uint32_t chunkFirst[CHUNK_COUNT + 1];
    std::uint32_t chunkNext[CHUNK_COUNT];
    std::uint16_t order[MAX_PIECES];
    std::uint8_t chunk[CHUNK_SIZE]; // a chunk read back; first the block the fill writes from

    // The lazy fill: bytes 0 to filledTo - 1 of the image hold the fill or
    // record bytes; nothing past them has been written yet.
    bool lazyFill = false;
    std::uint32_t imageSize = 0;
    std::uint32_t filledTo = 0;
    bool fillBlockReady = false; // records in address order may never need it
    std::uint8_t fillBlock[CHUNK_SIZE];
};
static_assert(MAX_PIECES <= 65536, "order holds piece numbers in 16 bits");

OutputStream output;

bool writeAtOnly(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const ssize_t put = ::pwrite(output.fd, bytes, n, static_cast<off_t>(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        bytes += put;
        n -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint32_t>(put);
    }
    return true;
}

// With the lazy fill: writes the fill from where it stands up to end.
bool fillUpTo(std::uint32_t end) {
    if (!output.lazyFill || output.filledTo >= end) return true;
    if (!output.fillBlockReady) {
        std::memset(output.fillBlock, FILL_BYTE, CHUNK_SIZE);
        output.fillBlockReady = true;
    }
    while (output.filledTo < end) {
        const std::uint32_t left = end - output.filledTo;
        const std::uint32_t block = left < CHUNK_SIZE ? left : CHUNK_SIZE;
        if (!writeAtOnly(output.filledTo, output.fillBlock, block)) return false;
        output.filledTo += block;
    }
    return true;
}

// Every write of record bytes: with the lazy fill, the fill before them first.
bool writeAt(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    if (!fillUpTo(offset) || !writeAtOnly(offset, bytes, n)) return false;
    const auto end = static_cast<std::uint32_t>(offset + n);
    if (output.filledTo < end) output.filledTo = end;
    return true;
}

// Reads n bytes at offset; false when the file does not give them all. With
// the lazy fill, the fill is written up to their end first.
bool readAt(std::uint32_t offset, std::uint8_t* bytes, std::size_t n) {
    if (!fillUpTo(static_cast<std::uint32_t>(offset + n))) return false;
    while (n > 0) {
        const ssize_t got = ::pread(output.readFd, bytes, n, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return false;
        bytes += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint32_t>(got);
    }
    return true;
}

bool writePiece(const Piece& piece) {
    return writeAt(piece.offset, output.pending + piece.at, piece.length);
}

// Writes the pieces order[first] to order[last - 1], all in one chunk.
bool writeChunk(std::uint32_t first, std::uint32_t last) {
    std::uint32_t begin = UINT32_MAX;
    std::uint32_t end = 0;
    for (std::uint32_t i = first; i < last; ++i) {
        const Piece& piece = output.pieces[output.order[i]];
        if (piece.offset < begin) begin = piece.offset;
        if (piece.offset + piece.length > end) end = piece.offset + piece.length;
    }
    const std::uint32_t pieces = last - first;
    const bool patch = pieces > 1 && output.readFd >= 0 && end - begin < pieces * PATCH_SPACING;
    if (patch && readAt(begin, output.chunk, end - begin)) {
        for (std::uint32_t i = first; i < last; ++i) {
            const Piece& piece = output.pieces[output.order[i]];
            std::memcpy(output.chunk + (piece.offset - begin), output.pending + piece.at, piece.length);
        }
        return writeAt(begin, output.chunk, end - begin);
    }
    for (std::uint32_t i = first; i < last; ++i) {
        if (!writePiece(output.pieces[output.order[i]])) return false;
    }
    return true;
}

// Writes every pending piece into the file and empties the pending area.
bool writePending() {
    const std::size_t count = output.pieceCount;
    output.pieceCount = 0;
    output.pendingUsed = 0;
    if (count == 0) return true;
    if (count == 1) return writePiece(output.pieces[0]);

    // Counting sort by chunk, which keeps the arrival order within a chunk.
    std::memset(output.chunkFirst, 0, sizeof output.chunkFirst);
    for (std::size_t i = 0; i < count; ++i) ++output.chunkFirst[output.pieces[i].offset / CHUNK_SIZE + 1];
    for (std::size_t c = 0; c < CHUNK_COUNT; ++c) {
        output.chunkFirst[c + 1] += output.chunkFirst[c];
        output.chunkNext[c] = output.chunkFirst[c];
    }
    for (std::size_t i = 0; i < count; ++i) {
        output.order[output.chunkNext[output.pieces[i].offset / CHUNK_SIZE]++] = static_cast<std::uint16_t>(i);
    }

    for (std::size_t c = 0; c < CHUNK_COUNT; ++c) {
        const std::uint32_t first = output.chunkFirst[c];
        const std::uint32_t last = output.chunkFirst[c + 1];
        if (first < last && !writeChunk(first, last)) return false;
    }
    return true;
}

// Holds n bytes for offset; they all fall in one chunk.
bool holdPiece(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    Piece* last = output.pieceCount > 0 ? &output.pieces[output.pieceCount - 1] : nullptr;
    bool extends = last != nullptr && last->offset + last->length == offset && offset % CHUNK_SIZE != 0;
    if (output.pendingUsed + n > PENDING_SIZE || (!extends && output.pieceCount == MAX_PIECES)) {
        if (!writePending()) return false;
        extends = false;
    }
    std::memcpy(output.pending + output.pendingUsed, bytes, n);
    if (extends) {
        last->length += static_cast<std::uint32_t>(n);
    } else {
        output.pieces[output.pieceCount++] = Piece{offset, static_cast<std::uint32_t>(output.pendingUsed),
                                                   static_cast<std::uint32_t>(n)};
    }
    output.pendingUsed += n;
    // Records in address order make a single piece: once it fills its chunk
    // it is written, so that the pending area in use stays small.
    if (output.pieceCount == 1 && (offset + n) % CHUNK_SIZE == 0) return writePending();
    return true;
}

// The same file as fd, opened for reading through its name, so that chunks
// can be read back; -1 when it is no regular file or cannot be read.
int openForReadingBack(int fd, const char* path) {
    struct stat written {};
    if (::fstat(fd, &written) != 0 || !S_ISREG(written.st_mode)) return -1;
    const int readFd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (readFd < 0) return -1;
    struct stat reopened {};
    if (::fstat(readFd, &reopened) != 0 || reopened.st_dev != written.st_dev ||
        reopened.st_ino != written.st_ino) {
        ::close(readFd);
        return -1;
    }
    return readFd;
}

void closeReadingBack() {
    if (output.readFd >= 0) ::close(output.readFd);
    output.readFd = -1;
}

} // namespace

bool openOutputImage(const char* path) {
    const GuardedSignalsHeld held; // no signal between creating the file and guarding it
    // Without O_NONBLOCK a FIFO that nobody reads would hold the run forever;
    // with it such a FIFO cannot be opened, and the flag is dropped again at once.
    output.fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (output.fd < 0) return false;
    const int flags = ::fcntl(output.fd, F_GETFL);
    if (flags >= 0) ::fcntl(output.fd, F_SETFL, flags & ~O_NONBLOCK);
    output.path = path;
    output.lazyFill = false;
    output.filledTo = 0;
    struct stat opened {};
    struct stat named {};
    output.removable = ::fstat(output.fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                       ::lstat(path, &named) == 0 && S_ISREG(named.st_mode) &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    if (output.removable) armRemovalOnSignal(output.path.c_str(), output.fd);
    output.readFd = openForReadingBack(output.fd, path);
    return true;
}

bool isOutputImageOpen() { return output.fd >= 0; }

bool fillOutputImage(std::uint32_t size) {
    struct stat st {};
    if (::fstat(output.fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (::fallocate(output.fd, 0, 0, static_cast<off_t>(size)) == 0) {
            output.lazyFill = true;
            output.imageSize = size;
            output.filledTo = 0;
            return true;
        }
        // A reservation that failed part-way may have left the file longer:
        // the full fill below starts from an empty file, as it always did.
        if (::fstat(output.fd, &st) == 0 && st.st_size != 0 && ::ftruncate(output.fd, 0) != 0) return false;
    }

    // Written in sequence from the start, not at offsets, so that an output
    // that cannot seek (a named pipe) still receives the whole fill.
    std::memset(output.chunk, FILL_BYTE, CHUNK_SIZE);
    std::uint32_t left = size;
    while (left > 0) {
        const std::size_t block = left < CHUNK_SIZE ? left : CHUNK_SIZE;
        const ssize_t put = ::write(output.fd, output.chunk, block);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        left -= static_cast<std::uint32_t>(put);
    }
    return true;
}

bool placeImageBytes(std::uint32_t offset, const std::uint8_t* bytes, std::size_t n) {
    while (n > 0) {
        const std::uint32_t roomInChunk = CHUNK_SIZE - offset % CHUNK_SIZE;
        const std::size_t part = n < roomInChunk ? n : roomInChunk;
        if (!holdPiece(offset, bytes, part)) return false;
        offset += static_cast<std::uint32_t>(part);
        bytes += part;
        n -= part;
    }
    return true;
}

bool closeOutputImage() {
    // On a failed write the file stays open for discardOutputImage to cut.
    if (!writePending() || !fillUpTo(output.imageSize)) return false;
    closeReadingBack();
    const int fd = output.fd;
    output.fd = -1;
    if (::close(fd) != 0) return false;
    disarmRemovalOnSignal(); // the image is complete
    return true;
}

void discardOutputImage() {
    // An output that stays (a link, a device) shows every good record read
    // before the failure; one that is removed needs none of them.
    if (output.fd >= 0 && !output.removable && writePending()) fillUpTo(output.imageSize);
    output.pieceCount = 0;
    output.pendingUsed = 0;
    closeReadingBack();
    if (output.removable && ::unlink(output.path.c_str()) != 0) {
        // A folder that does not let the file go: leave it empty rather than
        // holding an image that looks complete.
        const int cut = output.fd >= 0 ? ::ftruncate(output.fd, 0) : ::truncate(output.path.c_str(), 0);
        (void)cut;
    }
    disarmRemovalOnSignal();
    if (output.fd >= 0) ::close(output.fd);
    output.fd = -1;
    output.removable = false;
    output.lazyFill = false;
}
