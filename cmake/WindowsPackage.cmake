# The Windows zip: hexflat-<version>-win64.zip, holding in a folder of the same name hexflat.exe,
# README.txt (how to use it on Windows), hexflat.txt (the manual for Windows as text),
# README.ja.txt and hexflat.ja.txt (the same in Japanese) and LICENSE.txt. The texts are UTF-8 with
# CR LF line ends, as Notepad and the Windows tools read them.
#
#   cmake --preset windows && cmake --build --preset windows --target zip
#       build-windows/hexflat-<version>-win64.zip and build-windows/SHA256SUMS

include(${CMAKE_CURRENT_LIST_DIR}/ManPage.cmake)

set(windows_docs ${PROJECT_BINARY_DIR}/windows-docs)
set(windows_text ${CMAKE_CURRENT_LIST_DIR}/windows-text.cmake)

# The manual page is rendered as the manual of hexflat.exe (-rwindows=1: the Windows rules in place
# of the POSIX ones), on the building machine as a terminal shows it, but at a fixed width, without
# hyphenation and without the escapes or overstrikes that make bold and underlined text, so
# that the text reads plainly in any editor and one page always gives the same bytes. grotty counts
# a Japanese character as two columns only in a UTF-8 locale, and the builder's locale is not known:
# C.UTF-8 is there on every current glibc.
find_program(HEXFLAT_GROFF groff)
set(windows_doc_files)
foreach(language en ja)
  if(language STREQUAL en)
    set(page ${HEXFLAT_MAN_PAGE})
    set(suffix "")
  else()
    set(page ${HEXFLAT_MAN_PAGE_JA})
    set(suffix .${language})
  endif()
  set(rendered_page ${PROJECT_BINARY_DIR}/man/hexflat${suffix}.rendered)
  if(HEXFLAT_GROFF)
    add_custom_command(OUTPUT ${rendered_page}
                       COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${HEXFLAT_GROFF} -k -man -Tutf8 -P-cbou -rLL=78n -rHY=0 -rwindows=1 ${page} > ${rendered_page}
                       DEPENDS ${page}
                       COMMENT "Rendering the manual page hexflat${suffix} as text")
  else()
    add_custom_command(OUTPUT ${rendered_page}
                       COMMAND ${CMAKE_COMMAND} -E echo "groff is needed to render the manual page for the zip (Debian: apt-get install groff-base)"
                       COMMAND ${CMAKE_COMMAND} -E false)
  endif()

  set(readme ${PROJECT_SOURCE_DIR}/packaging/windows/README${suffix}.txt)
  add_custom_command(OUTPUT ${windows_docs}/README${suffix}.txt
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${readme} -DOUTPUT=${windows_docs}/README${suffix}.txt
                             -DVERSION=${PROJECT_VERSION} -P ${windows_text}
                     DEPENDS ${readme} ${windows_text}
                     COMMENT "Writing README${suffix}.txt for Windows")
  add_custom_command(OUTPUT ${windows_docs}/hexflat${suffix}.txt
                     COMMAND ${CMAKE_COMMAND} -DINPUT=${rendered_page} -DOUTPUT=${windows_docs}/hexflat${suffix}.txt -P ${windows_text}
                     DEPENDS ${rendered_page} ${windows_text}
                     COMMENT "Writing hexflat${suffix}.txt for Windows")
  list(APPEND windows_doc_files ${windows_docs}/README${suffix}.txt ${windows_docs}/hexflat${suffix}.txt)
endforeach()
add_custom_command(OUTPUT ${windows_docs}/LICENSE.txt
                   COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/LICENSE -DOUTPUT=${windows_docs}/LICENSE.txt -P ${windows_text}
                   DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${windows_text}
                   COMMENT "Writing LICENSE.txt for Windows")
list(APPEND windows_doc_files ${windows_docs}/LICENSE.txt)
add_custom_target(hexflat_windows_docs DEPENDS ${windows_doc_files})

install(TARGETS hexflat RUNTIME DESTINATION .)
install(FILES ${windows_doc_files} DESTINATION .)

set(CPACK_PACKAGE_NAME hexflat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "hexflat project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME hexflat-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)

include(${CMAKE_CURRENT_LIST_DIR}/ReproduciblePackage.cmake)
include(CPack)
hexflat_add_package_target(zip ZIP hexflat hexflat_windows_docs)
