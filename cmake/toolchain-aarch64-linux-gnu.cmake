# Cross build for aarch64 Linux with Debian's g++-aarch64-linux-gnu; the test programs run under
# qemu-user (package qemu-user), which finds the target's C library under /usr/aarch64-linux-gnu.
#
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchain-aarch64-linux-gnu.cmake

set(LINUX_CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
