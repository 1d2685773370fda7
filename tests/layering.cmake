# Checks that every source file includes only along the layers:
#
#   app -> runtime -> platform, each layer including only itself and the
#   layers below it. The tests and fakes inside a layer keep to its direction
#   too; they may also include tests/support/ and the fakes.
#
#   Host headers (the host's own, such as <unistd.h>, <sys/stat.h>,
#   <windows.h>, and the host implementation headers platform/*_posix.h and
#   platform/*_win32.h) are included only by the host implementation files
#   platform/*_posix.cc and *_win32.cc, by app/main.cc, and by the tests' own
#   host file tests/support/host_process_*.cc. Signals count as the host's:
#   <csignal> and <signal.h> are host headers here.
#
#   The program's own files (the layers' files that are neither tests nor
#   fakes) include nothing from tests/, fuzz/ or bench/, and no fake.
#
#   bench/, fuzz/ and tests/ stand above the layers and may include any of
#   them, but no host header.
#
# Run by CTest: cmake -DSOURCE_DIR=<tree> -P tests/layering.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layering: SOURCE_DIR is not set")
endif()

set(host_header_pattern
    "^(unistd|fcntl|termios|poll|dirent|signal|csignal|windows|winbase|winioctl|io|direct|conio|pthread|pwd|grp|dlfcn|spawn|sched|semaphore|netdb|syslog|utime|glob|fnmatch|wordexp)\\.h$|^csignal$|^(sys|arpa|netinet|linux|mach)/")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/platform/*.cc ${SOURCE_DIR}/platform/*.h
     ${SOURCE_DIR}/runtime/*.cc ${SOURCE_DIR}/runtime/*.h
     ${SOURCE_DIR}/app/*.cc ${SOURCE_DIR}/app/*.h
     ${SOURCE_DIR}/tests/*.cc ${SOURCE_DIR}/tests/*.h
     ${SOURCE_DIR}/fuzz/*.cc ${SOURCE_DIR}/fuzz/*.h
     ${SOURCE_DIR}/bench/*.cc ${SOURCE_DIR}/bench/*.h)
if(NOT sources)
  message(FATAL_ERROR "layering: no sources found under ${SOURCE_DIR}")
endif()

set(faults "")
foreach(file ${sources})
  string(REGEX MATCH "^[^/]+" layer "${file}")
  set(is_host_file FALSE)
  if(file MATCHES "^platform/.*_(posix|win32)\\.cc$" OR file STREQUAL "app/main.cc"
     OR file MATCHES "^tests/support/host_process_(posix|win32)\\.cc$")
    set(is_host_file TRUE)
  endif()
  set(is_program_file FALSE)
  if(layer MATCHES "^(platform|runtime|app)$" AND NOT file MATCHES "_(test|fake)\\.(cc|h)$")
    set(is_program_file TRUE)
  endif()

  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" included "${line}")
    set(why "")
    if(line MATCHES "#[ \t]*include[ \t]*<")
      if(included MATCHES "${host_header_pattern}" AND NOT is_host_file)
        set(why "a host header outside the host files")
      endif()
    else()
      string(REGEX MATCH "^[^/]+" target "${included}")
      if(included MATCHES "^platform/.*_(posix|win32)\\.h$" AND NOT is_host_file
         AND NOT layer STREQUAL "platform")
        set(why "a host implementation header outside platform/")
      elseif(layer STREQUAL "platform" AND target MATCHES "^(runtime|app)$")
        set(why "platform/ includes a layer above it")
      elseif(layer STREQUAL "runtime" AND target STREQUAL "app")
        set(why "runtime/ includes app/")
      elseif(is_program_file AND target MATCHES "^(tests|fuzz|bench)$")
        set(why "the program includes test code")
      elseif(is_program_file AND included MATCHES "_fake\\.h$")
        set(why "the program includes a fake")
      endif()
    endif()
    if(why)
      string(STRIP "${line}" shown)
      list(APPEND faults "${file}: ${shown}: ${why}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  foreach(fault ${faults})
    message("${fault}")
  endforeach()
  message(FATAL_ERROR "layering: ${count} include(s) against the layers")
endif()
list(LENGTH sources count)
message("layering: ${count} files include along the layers")
