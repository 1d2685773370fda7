# Installs the build folder BUILD_DIR into a fresh PREFIX and checks that it
# holds the program and its manual page, and that the installed program
# answers --version. The prefix is removed afterwards.
#   cmake -DBUILD_DIR=build -DPREFIX=/tmp/p -P tests/package/install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

foreach(file bin/folvane share/man/man1/folvane.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "the install holds no ${file}:\n${output}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/folvane" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^folvane [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "the installed program answers --version with ${result}: ${version}")
endif()

file(READ "${PREFIX}/share/man/man1/folvane.1" page)
if(NOT page MATCHES "^[.']" OR NOT page MATCHES "\\.TH FOLVANE 1")
  message(FATAL_ERROR "the installed manual page is not the roff page")
endif()
file(REMOVE_RECURSE "${PREFIX}")
