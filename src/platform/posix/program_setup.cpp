#include "platform/program_setup.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens /dev/null on any of descriptors 0, 1 and 2 that the caller left
// closed: the image must never receive console texts, nor the answer come
// from the input.
void openMissingStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() returns the lowest free descriptor, which is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) ::close(opened);
    }
}

} // namespace

void setUpProgram() {
    openMissingStandardDescriptors();
    // On a terminal every text must be on the screen before the program goes
    // on; redirected output keeps the library's full buffering.
    if (::isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Past a file size limit a write must fail and end the run as a full
    // disk does, not kill the process and leave half an image behind.
    std::signal(SIGXFSZ, SIG_IGN);
}
