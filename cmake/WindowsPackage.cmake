# The Windows zip: hexflat-<version>-win64.zip, holding hexflat.exe, the
# README and the licence in a folder of the same name.
#
#   cmake --preset windows && cmake --build --preset windows --target zip
#       build-windows/hexflat-<version>-win64.zip and build-windows/SHA256SUMS

install(TARGETS hexflat RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_PACKAGE_NAME hexflat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "hexflat project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME hexflat-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR ZIP)

include(${CMAKE_CURRENT_LIST_DIR}/ReproduciblePackage.cmake)
include(CPack)
hexflat_add_package_target(zip ZIP hexflat)
