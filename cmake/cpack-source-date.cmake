# Read by cpack before it makes a package. The archive writers and strip take their time stamps from
# SOURCE_DATE_EPOCH; without it in cpack's environment, they take the build's date.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT CPACK_HEXFLAT_SOURCE_DATE_EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_HEXFLAT_SOURCE_DATE_EPOCH}")
endif()
