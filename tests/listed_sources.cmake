# Checks that CMakeLists.txt lists every source file of the tree: with
# explicit source lists, a file left out would silently not be built, and a
# test left out would silently not run.
#
# Run by CTest: cmake -DSOURCE_DIR=<tree> -P tests/listed_sources.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "listed_sources: SOURCE_DIR is not set")
endif()

file(READ ${SOURCE_DIR}/CMakeLists.txt lists)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/platform/*.cc ${SOURCE_DIR}/runtime/*.cc ${SOURCE_DIR}/app/*.cc
     ${SOURCE_DIR}/tests/*.cc ${SOURCE_DIR}/tests/*.sh
     ${SOURCE_DIR}/fuzz/*.cc ${SOURCE_DIR}/bench/*.cc)
set(missing "")
foreach(file ${sources})
  # Shell scripts that the tests source (tests/lib/) are not tests themselves.
  if(file MATCHES "^tests/lib/")
    continue()
  endif()
  string(FIND "${lists}" "${file}" at)
  if(at EQUAL -1)
    list(APPEND missing "${file}")
  endif()
endforeach()
if(missing)
  foreach(file ${missing})
    message("${file}: not listed in CMakeLists.txt")
  endforeach()
  message(FATAL_ERROR "listed_sources: add the files above to their list in CMakeLists.txt")
endif()
list(LENGTH sources count)
message("listed_sources: all ${count} files are listed")
