# Run by cpack once it has made the packages. A zip records the owner of every entry, which is the
# user who builds: strip-nondeterminism sets those fields alike for everyone, so that the zip is
# the same bytes whoever builds it. Then SHA256SUMS beside the packages holds a line for each, as
# sha256sum -c reads it.
set(sums "")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.zip$")
    find_program(strip_nondeterminism strip-nondeterminism)
    if(NOT strip_nondeterminism)
      message(FATAL_ERROR "strip-nondeterminism is needed to make ${package} the same for every builder "
                          "(Debian: apt-get install strip-nondeterminism)")
    endif()
    # The entries' times stay those cpack gave them, the build's date, wherever there is one.
    set(keep_times "")
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
      set(keep_times --timestamp $ENV{SOURCE_DATE_EPOCH})
    endif()
    execute_process(COMMAND ${strip_nondeterminism} --type zip ${keep_times} ${package}
                    RESULT_VARIABLE status OUTPUT_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "strip-nondeterminism could not normalise ${package}")
    endif()
  endif()
  file(SHA256 "${package}" sum)
  get_filename_component(name "${package}" NAME)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${sums}")
