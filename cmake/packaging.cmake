# What an install puts in place, and the packages made of it.
#
# Linux: `cmake --install build [--prefix P]` puts the program in P/bin,
# the manual page (compressed) in P/share/man/man1 and the copyright file in
# P/share/doc/folvane; `cpack -G DEB` in the build folder makes a .deb of
# the same files under /usr, the program stripped.
#
# Windows: `cpack -G ZIP` in the build folder makes a zip of folvane.exe,
# README.TXT (cmake/package/README-windows.txt, written for the operator of
# a board on Windows), the licence as LICENSE.TXT and the manual page as
# FOLVANE.TXT, text files with CR LF line ends (the manual only where groff
# is installed).
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME folvane)
set(CPACK_PACKAGE_VENDOR "FOLVANE")
set(CPACK_PACKAGE_CONTACT "FOLVANE maintainers <maintainers@users.noreply.c-seed-ffee1ab5.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "upload lists for Spitfire 3.0 bulletin-board systems")
set(CPACK_PACKAGE_INSTALL_DIRECTORY folvane)
set(CPACK_STRIP_FILES ON)

set(package_texts ${CMAKE_CURRENT_BINARY_DIR}/package-texts)

if(WIN32)
  install(TARGETS folvane RUNTIME DESTINATION .)
  find_program(FOLVANE_GROFF groff)
  set(dos_texts)
  foreach(text cmake/package/README-windows.txt:README.TXT LICENSE:LICENSE.TXT)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 input)
    list(GET text 1 output)
    list(APPEND dos_texts ${package_texts}/${output})
    add_custom_command(OUTPUT ${package_texts}/${output}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${input}
                               -DOUTPUT=${package_texts}/${output}
                               -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/dos_text.cmake
                       DEPENDS ${input} cmake/dos_text.cmake VERBATIM)
  endforeach()
  if(FOLVANE_GROFF)
    list(APPEND dos_texts ${package_texts}/FOLVANE.TXT)
    add_custom_command(OUTPUT ${package_texts}/FOLVANE.TXT
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/man/folvane.1
                               -DOUTPUT=${package_texts}/FOLVANE.TXT -DGROFF=${FOLVANE_GROFF}
                               -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/dos_text.cmake
                       DEPENDS man/folvane.1 cmake/dos_text.cmake VERBATIM)
  else()
    message(STATUS "groff was not found: the zip holds no FOLVANE.TXT (the manual page)")
  endif()
  add_custom_target(folvane_package_texts ALL DEPENDS ${dos_texts})
  install(FILES ${dos_texts} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME folvane-${PROJECT_VERSION}-windows-x86_64)
else()
  install(TARGETS folvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES cmake/package/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The manual page and the changelog go in compressed, as Debian has them
  # (gzip -9, without the time stamp); man reads the compressed page alike.
  find_program(FOLVANE_GZIP gzip)
  if(FOLVANE_GZIP)
    foreach(text man/folvane.1 cmake/package/changelog)
      get_filename_component(name ${text} NAME)
      add_custom_command(OUTPUT ${package_texts}/${name}.gz
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${package_texts}
                         COMMAND ${FOLVANE_GZIP} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/${text}
                                 > ${package_texts}/${name}.gz
                         DEPENDS ${text} VERBATIM)
    endforeach()
    add_custom_target(folvane_package_texts ALL
                      DEPENDS ${package_texts}/folvane.1.gz ${package_texts}/changelog.gz)
    install(FILES ${package_texts}/folvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${package_texts}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  else()
    add_custom_target(folvane_package_texts)
    install(FILES man/folvane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES cmake/package/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary above is the description's first line; this is the rest.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "FOLVANE reads the callers log of a Spitfire 3.0 bulletin-board system and
writes a plain text report of every file uploaded to the board, grouped
under the name of the caller who uploaded it, for the board's downloaders.
It runs at a terminal or from cron, and names files the way the board's
DOS programs do, with drives mapped to host folders.")
  # The library dependencies are found by dpkg-shlibdeps (package dpkg-dev)
  # where it is installed; without it the package names them itself.
  find_program(FOLVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(FOLVANE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()
# A build of the program alone (--target folvane) makes what its install
# needs as well.
add_dependencies(folvane folvane_package_texts)
include(CPack)
