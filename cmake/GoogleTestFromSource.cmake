# GoogleTest and GoogleMock for the test programs: the targets GTest::gtest, GTest::gtest_main,
# GTest::gmock and GTest::gmock_main.
#
# A native build takes the installed libraries (find_package). A cross build cannot link those, so
# it compiles the sources Debian's googletest package ships with the cross compiler, as part of
# this build; HEXFLAT_GOOGLETEST_SOURCE names another copy of the sources.

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  return()
endif()

set(HEXFLAT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
if(NOT EXISTS ${HEXFLAT_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "A cross build compiles GoogleTest from source: no sources in "
                      "${HEXFLAT_GOOGLETEST_SOURCE} (install googletest, or set HEXFLAT_GOOGLETEST_SOURCE)")
endif()

# The sources declare their settings with option(); let plain variables set them.
set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
set(BUILD_GMOCK ON)
set(INSTALL_GTEST OFF)
set(BUILD_SHARED_LIBS OFF)
# Windows has threads of its own that GoogleTest uses there; pthreads would come from the
# MinGW-w64 runtime's DLL and make every test program depend on it.
if(WIN32)
  set(gtest_disable_pthreads ON)
endif()

add_subdirectory(${HEXFLAT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

foreach(library gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
