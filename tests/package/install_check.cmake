# Installs the build folder BUILD_DIR into a fresh PREFIX and checks that it
# holds the program, its manual page (compressed where gzip is installed)
# and the copyright file, and that the installed program answers --version.
# The prefix is removed afterwards.
#   cmake -DBUILD_DIR=build -DPREFIX=/tmp/p -P tests/package/install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

foreach(file bin/folvane share/doc/folvane/copyright)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "the install holds no ${file}:\n${output}")
  endif()
endforeach()

execute_process(COMMAND "${PREFIX}/bin/folvane" --version
                RESULT_VARIABLE result OUTPUT_VARIABLE version)
if(NOT result EQUAL 0 OR NOT version MATCHES "^folvane [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "the installed program answers --version with ${result}: ${version}")
endif()

set(man "${PREFIX}/share/man/man1/folvane.1")
if(EXISTS "${man}.gz")
  execute_process(COMMAND gzip -dc "${man}.gz" RESULT_VARIABLE result OUTPUT_VARIABLE page)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the installed manual page ${man}.gz does not decompress")
  endif()
elseif(EXISTS "${man}")
  file(READ "${man}" page)
else()
  message(FATAL_ERROR "the install holds no manual page:\n${output}")
endif()
if(NOT page MATCHES "^[.']" OR NOT page MATCHES "\\.TH FOLVANE 1")
  message(FATAL_ERROR "the installed manual page is not the roff page")
endif()
file(REMOVE_RECURSE "${PREFIX}")
