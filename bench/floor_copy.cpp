// hexflat_floor: the least work any converter must do, for the benchmark:
// reads the input once and writes an image of the window size once.
//
//   hexflat_floor IN OUT SIZE
//
// Reads IN to its end in 1 MiB blocks, then writes SIZE bytes of 0xFF to OUT
// in 1 MiB blocks. Exits with 1 on any failure.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t BLOCK_SIZE = 1 << 20;
char block[BLOCK_SIZE];

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "hexflat_floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hexflat_floor IN OUT SIZE\n");
        return 2;
    }
    const int input = open(argv[1], O_RDONLY);
    if (input < 0) fail(argv[1]);
    for (;;) {
        const ssize_t got = read(input, block, BLOCK_SIZE);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(argv[1]);
        if (got == 0) break;
    }
    close(input);

    const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (output < 0) fail(argv[2]);
    std::memset(block, 0xFF, BLOCK_SIZE);
    unsigned long long left = std::strtoull(argv[3], nullptr, 0);
    while (left > 0) {
        const std::size_t chunk = left < BLOCK_SIZE ? static_cast<std::size_t>(left) : BLOCK_SIZE;
        const ssize_t put = write(output, block, chunk);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail(argv[2]);
        left -= static_cast<unsigned long long>(put);
    }
    if (close(output) != 0) fail(argv[2]);
    return 0;
}
