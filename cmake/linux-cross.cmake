# What the Linux cross builds share: Debian's cross compiler for LINUX_CROSS_ARCH, its C library
# under /usr/LINUX_CROSS_ARCH-linux-gnu, and qemu-user running the test programs with that library.
# The toolchain files set LINUX_CROSS_ARCH and include this file.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${LINUX_CROSS_ARCH})

set(CMAKE_C_COMPILER ${LINUX_CROSS_ARCH}-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER ${LINUX_CROSS_ARCH}-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LINUX_CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${LINUX_CROSS_ARCH};-L;/usr/${LINUX_CROSS_ARCH}-linux-gnu)
