// hexflat_floor: the least work any converter must do, for the benchmark:
// reads the input once and writes an image of the window size once.
//
//   hexflat_floor [--durable] IN OUT SIZE
//
// Reads IN to its end in 1 MiB blocks, then writes SIZE bytes of 0xFF to OUT
// in 1 MiB blocks. With --durable, the least that keeps the old image or the
// new one under OUT through a crash: the bytes go into a new file beside OUT,
// which is synced, closed and renamed to OUT, and then the folder is synced.
// Exits with 1 on any failure.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t BLOCK_SIZE = 1 << 20;
char block[BLOCK_SIZE];

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "hexflat_floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const bool durable = argc == 5 && std::strcmp(argv[1], "--durable") == 0;
    if (argc != 4 && !durable) {
        std::fprintf(stderr, "usage: hexflat_floor [--durable] IN OUT SIZE\n");
        return 2;
    }
    char** names = argv + (durable ? 2 : 1);
    const int input = open(names[0], O_RDONLY);
    if (input < 0) fail(names[0]);
    for (;;) {
        const ssize_t got = read(input, block, BLOCK_SIZE);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(names[0]);
        if (got == 0) break;
    }
    close(input);

    const std::string target = names[1];
    const std::string written = durable ? target + ".floor-new" : target;
    const int output = open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (output < 0) fail(written.c_str());
    std::memset(block, 0xFF, BLOCK_SIZE);
    unsigned long long left = std::strtoull(names[2], nullptr, 0);
    while (left > 0) {
        const std::size_t chunk = left < BLOCK_SIZE ? static_cast<std::size_t>(left) : BLOCK_SIZE;
        const ssize_t put = write(output, block, chunk);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) fail(written.c_str());
        left -= static_cast<unsigned long long>(put);
    }
    if (durable && fsync(output) != 0) fail(written.c_str());
    if (close(output) != 0) fail(written.c_str());
    if (!durable) return 0;
    if (rename(written.c_str(), target.c_str()) != 0) fail(target.c_str());
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (directory < 0 || fsync(directory) != 0) fail(folder.c_str());
    close(directory);
    return 0;
}
