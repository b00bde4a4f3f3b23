# The manual page, finished in the build folder as man/hexflat.1 (HEXFLAT_MAN_PAGE), and in Japanese
# as man/ja/hexflat.1 (HEXFLAT_MAN_PAGE_JA). Both carry the version of project(VERSION), like the
# usage screen, and the build's date (see ReproducibleBuild.cmake) as a day, so that one commit
# gives one page.

# string(TIMESTAMP) reads the time from SOURCE_DATE_EPOCH where that is set and takes the clock
# otherwise, which is what a source folder without a date of its own gets.
if(NOT HEXFLAT_SOURCE_DATE_EPOCH STREQUAL "" AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${HEXFLAT_SOURCE_DATE_EPOCH}")
  string(TIMESTAMP HEXFLAT_MAN_DATE "%Y-%m-%d" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP HEXFLAT_MAN_DATE "%Y-%m-%d" UTC)
endif()

set(HEXFLAT_MAN_PAGE ${PROJECT_BINARY_DIR}/man/hexflat.1)
configure_file(${PROJECT_SOURCE_DIR}/man/hexflat.1.in ${HEXFLAT_MAN_PAGE} @ONLY)
# The Japanese page keeps the name hexflat.1 in a folder of its language, as man finds it.
set(HEXFLAT_MAN_PAGE_JA ${PROJECT_BINARY_DIR}/man/ja/hexflat.1)
configure_file(${PROJECT_SOURCE_DIR}/man/hexflat.ja.1.in ${HEXFLAT_MAN_PAGE_JA} @ONLY)
