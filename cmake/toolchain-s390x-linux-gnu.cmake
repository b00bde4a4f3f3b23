# Cross build for s390x Linux with Debian's g++-s390x-linux-gnu; the test programs run under
# qemu-user (package qemu-user), which finds the target's C library under /usr/s390x-linux-gnu.
#
#   cmake -S . -B build-s390x --toolchain cmake/toolchain-s390x-linux-gnu.cmake

set(LINUX_CROSS_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
