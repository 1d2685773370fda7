# Writes a text file with CR LF line ends for the Windows zip: INPUT as it
# is, or, with GROFF set, the manual page INPUT formatted as plain text.
#   cmake -DINPUT=README.md -DOUTPUT=README.TXT [-DGROFF=groff] -P cmake/dos_text.cmake
if(GROFF)
  # Plain ASCII, with neither bold nor underlining by overstrike.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${INPUT}
                  OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "groff could not format ${INPUT}: ${errors}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${OUTPUT} "${text}")
