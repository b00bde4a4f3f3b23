# Install rules, the manual page and the Debian package.
#
#   cmake --install build --prefix ~/.local --strip
#       bin/hexflat, share/man/man1/hexflat.1.gz, share/man/ja/man1/hexflat.1.gz,
#       share/doc/hexflat/{copyright,changelog.gz}
#   cmake --build build --target deb
#       build/hexflat_<version>_<arch>.deb with the same files under /usr, and build/SHA256SUMS
#
# The Windows build packs a zip instead (WindowsPackage.cmake).

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/WindowsPackage.cmake)
  return()
endif()

include(GNUInstallDirs)

include(${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake)
set(HEXFLAT_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)

# The manual pages and the changelog are installed compressed, as Debian wants them; -n leaves the
# name and time out of the header, so the same text always gives the same bytes. The two pages share
# a name, so each is compressed into a folder named after the one it comes from.
find_program(HEXFLAT_GZIP gzip)
if(HEXFLAT_GZIP)
  set(compressed_docs)
  foreach(doc ${HEXFLAT_MAN_PAGE} ${HEXFLAT_MAN_PAGE_JA} ${HEXFLAT_CHANGELOG})
    get_filename_component(name ${doc} NAME)
    get_filename_component(folder ${doc} DIRECTORY)
    get_filename_component(folder ${folder} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/compressed/${folder}/${name}.gz)
    file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/compressed/${folder})
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${HEXFLAT_GZIP} -9n -c ${doc} > ${compressed}
                       DEPENDS ${doc}
                       COMMENT "Compressing ${folder}/${name}")
    list(APPEND compressed_docs ${compressed})
  endforeach()
  add_custom_target(hexflat_compressed_docs ALL DEPENDS ${compressed_docs})
  list(GET compressed_docs 0 installed_man_page)
  list(GET compressed_docs 1 installed_man_page_ja)
  list(GET compressed_docs 2 installed_changelog)
else()
  set(installed_man_page ${HEXFLAT_MAN_PAGE})
  set(installed_man_page_ja ${HEXFLAT_MAN_PAGE_JA})
  set(installed_changelog ${HEXFLAT_CHANGELOG})
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

install(TARGETS hexflat RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# strip keeps the .comment section, the compilers' version strings; a stripped install drops it too.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:hexflat>\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"objcopy could not remove the .comment section of hexflat\")
      endif()
    endif()")
endif()
install(FILES ${installed_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${installed_man_page_ja} DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${installed_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(HEXFLAT_TESTS)
  add_test(NAME man_page_lint
           COMMAND ${PROJECT_SOURCE_DIR}/.ci/lint-man-page ${HEXFLAT_MAN_PAGE})
  add_test(NAME man_page_ja_lint
           COMMAND ${PROJECT_SOURCE_DIR}/.ci/lint-man-page ${HEXFLAT_MAN_PAGE_JA} ja)
  set_tests_properties(man_page_lint man_page_ja_lint PROPERTIES SKIP_RETURN_CODE 77)
endif()

# Package metadata, shared by every CPack generator.
set(CPACK_PACKAGE_NAME hexflat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The hexflat developers")
set(CPACK_PACKAGE_CONTACT "hexflat developers <hexflat@users.noreply.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "hexflat reads a Motorola S-record file (S1, S2 and S3 records) and writes
the exact binary image of one address window, filling every byte that no
record supplies with 0xFF. Every record's checksum is verified; a bad
record stops the run and no incomplete image is left behind.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY hexflat)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/\\\\.git$" "/build[^/]*/" "/out/")

# Debian package.
set(CPACK_DEBIAN_PACKAGE_NAME hexflat)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

find_program(HEXFLAT_DPKG dpkg)
find_program(HEXFLAT_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(HEXFLAT_FILE file)
if(HEXFLAT_DPKG)
  execute_process(COMMAND ${HEXFLAT_DPKG} --print-architecture
                  OUTPUT_VARIABLE HEXFLAT_DEB_ARCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE HEXFLAT_DEB_ARCH_RESULT)
  if(HEXFLAT_DEB_ARCH_RESULT EQUAL 0 AND HEXFLAT_DEB_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${HEXFLAT_DEB_ARCH})
  endif()
  set(CPACK_GENERATOR DEB)
else()
  set(CPACK_GENERATOR TGZ)
endif()
if(HEXFLAT_DPKG_SHLIBDEPS AND HEXFLAT_FILE)
  # The dependencies come from the libraries the binary really links
  # (CPack finds the binary with file(1) and asks dpkg-shlibdeps).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libgcc-s1, libstdc++6 (>= 12)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/ReproduciblePackage.cmake)
include(CPack)
set(package_contents hexflat)
if(TARGET hexflat_compressed_docs)
  list(APPEND package_contents hexflat_compressed_docs)
endif()
hexflat_add_package_target(deb DEB ${package_contents})
