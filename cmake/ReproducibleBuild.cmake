# One commit gives the same bytes wherever and whenever it is built.
#
# HEXFLAT_SOURCE_DATE_EPOCH, the build's date in seconds since 1970: SOURCE_DATE_EPOCH when it is
# set while configuring, otherwise the date of the commit checked out in the source folder, and
# empty in a source folder that is not a git checkout of its own. The packages take their time
# stamps from it (ReproduciblePackage.cmake), and so does the linker of a Windows program.

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(HEXFLAT_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(HEXFLAT_SOURCE_DATE_EPOCH "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # A source folder unpacked somewhere inside another checkout must not take that one's date.
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel --git-path HEAD --git-path logs/HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE git_paths OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_status ERROR_QUIET)
    string(REPLACE "\n" ";" git_paths "${git_paths}")
    list(POP_FRONT git_paths git_top)
    get_filename_component(git_top "${git_top}" REALPATH)
    get_filename_component(source_top "${PROJECT_SOURCE_DIR}" REALPATH)
    if(git_status EQUAL 0 AND git_top STREQUAL source_top)
      execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE HEXFLAT_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                      ERROR_QUIET)
      # A commit, a checkout or a reset moves HEAD or writes its log: the date is taken again.
      foreach(path IN LISTS git_paths)
        get_filename_component(path "${path}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
        if(EXISTS "${path}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
        endif()
      endforeach()
    endif()
  endif()
endif()

# No path of the building machine reaches the program: in file names of the debugging information
# and in __FILE__, the source folder is "." and the build folder, wherever it lies, is "build". The
# GNU build ID hashes the whole linked program, its debugging information included, so it follows.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# The GNU linker stamps a Windows program with the time of the link, or with SOURCE_DATE_EPOCH when
# its environment holds that.
if(WIN32 AND NOT HEXFLAT_SOURCE_DATE_EPOCH STREQUAL "")
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${HEXFLAT_SOURCE_DATE_EPOCH})
endif()
