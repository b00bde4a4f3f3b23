# Cross-builds hexflat.exe, a native Windows x86-64 program, with Debian's
# MinGW-w64 compilers (g++-mingw-w64-x86-64-posix). Every program is linked
# statically, so it needs no DLL beyond KERNEL32 and the C runtime that every
# Windows has, and ADVAPI32, a system DLL of every Windows as well, whose
# calls read and set a file's owner and access rules (the output's, which
# the new image takes over). The test programs are run under Wine: the presets set
# CMAKE_CROSSCOMPILING_EMULATOR to cmake/run-under-wine.sh.
#
#   cmake -S . -B build-windows --toolchain cmake/MinGW64Toolchain.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and the threads library go into each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
