# What makes a package the same bytes on every build of one commit, for the .deb and the zip alike.
# Included before CPack: every time stamp in a package is the build's date (the SOURCE_DATE_EPOCH
# cpack runs with, otherwise HEXFLAT_SOURCE_DATE_EPOCH), and SHA256SUMS beside the package lists it.
#
#   hexflat_add_package_target(NAME GENERATOR DEPENDENCY...)
#       The target NAME builds the dependencies and runs cpack -G GENERATOR in the build folder.

set(CPACK_HEXFLAT_SOURCE_DATE_EPOCH "${HEXFLAT_SOURCE_DATE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-source-date.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-checksums.cmake)

# cpack first builds the preinstall target, which otherwise depends on all that the build makes, the
# tests included; the package targets build what they pack instead.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# cpack takes the modes of the .deb's folders and members from the umask, and the times of a zip's
# entries in local time: the target runs it with umask 022 and in UTC.
function(hexflat_add_package_target name generator)
  add_custom_target(${name}
                    COMMAND sh -c "umask 022 && TZ=UTC exec \"$@\"" cpack
                            ${CMAKE_CPACK_COMMAND} -G ${generator} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
                    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                    VERBATIM)
  add_dependencies(${name} ${ARGN})
endfunction()
