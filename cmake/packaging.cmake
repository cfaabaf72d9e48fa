# Install rules and packages. On Linux: the programs in bin/, the examples in
# share/rivolantrex/examples, the manual pages in share/man/man1, packed by CPack as a .deb whose
# run-time dependencies dpkg-shlibdeps computes from the binaries. For Windows (a cross build
# through a toolchain file, or a native one): one folder holding the two .exe files, the examples
# and README.txt, packed as a .zip. Both carry the copyright file (packaging/debian/copyright, in
# Debian's machine-readable format) and the licence of musl, whose mathematical functions the
# programs contain (cmake/libm.cmake).
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME rivolantrex)
set(CPACK_PACKAGE_VENDOR "The Rivolantrex Authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fit enzyme-kinetic models to measured data")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES TRUE)
# The examples folder is installed whole, without the file list a run there leaves behind.
set(RIVO_EXAMPLES_EXCLUDE PATTERN DirContents.txt EXCLUDE)

if(WIN32)
  install(TARGETS rivolantrex rivolantrex-batch RUNTIME DESTINATION .)
  install(DIRECTORY examples/ DESTINATION examples ${RIVO_EXAMPLES_EXCLUDE})
  # Notepad and the command prompt expect CR LF.
  configure_file(packaging/README.txt.in ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/README.txt DESTINATION .)
  file(READ ${RIVO_MUSL_SOURCE}/COPYRIGHT musl_copyright)
  string(REPLACE "\n" "\r\n" musl_copyright "${musl_copyright}")
  file(WRITE ${PROJECT_BINARY_DIR}/packaging/musl-COPYRIGHT.txt "${musl_copyright}")
  install(FILES ${PROJECT_BINARY_DIR}/packaging/musl-COPYRIGHT.txt DESTINATION .)
  configure_file(packaging/debian/copyright ${PROJECT_BINARY_DIR}/packaging/COPYRIGHT.txt @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/COPYRIGHT.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME rivolantrex-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS rivolantrex rivolantrex-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/rivolantrex/examples
          ${RIVO_EXAMPLES_EXCLUDE})
  # The schema of the batch tool's JSON document, for scripts that validate what they read.
  install(FILES schema/batch-result.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/rivolantrex)
  install(FILES ${RIVO_MUSL_SOURCE}/COPYRIGHT DESTINATION ${CMAKE_INSTALL_DOCDIR}
          RENAME musl-COPYRIGHT)

  install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(RIVO_PACKAGE_MAINTAINER "The Rivolantrex Authors <rivolantrex@example.org>"
      CACHE STRING "The Maintainer field of the Debian package and its changelog's signer")

  # The manual pages carry the project's version; installed compressed, as Debian keeps them.
  set(RIVO_MAN_PAGES rivolantrex.1 rivolantrex-batch.1)
  set(man_gz "")
  foreach(page IN LISTS RIVO_MAN_PAGES)
    configure_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
                       COMMAND gzip -9 -n -f -k ${page}
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/man
                       DEPENDS ${PROJECT_BINARY_DIR}/man/${page}
                       COMMENT "Compressing the manual page ${page}")
    list(APPEND man_gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_gz})
  install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # The changelog of a native package, its top entry for this version, compressed as Debian keeps
  # it (gzip -n: the same text gives the same bytes). Made when CMake configures, which it does
  # again whenever changelog.in changes, so an install needs no build step for it.
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog)
  configure_file(packaging/debian/changelog.in ${changelog} @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${changelog} OUTPUT_FILE ${changelog}.gz
                  RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip of ${changelog} failed: ${gzip_status}")
  endif()
  install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RIVO_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The summary line comes from CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the long text.
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "rivolantrex fits six enzyme-kinetic models (Michaelis-Menten, sigmoidal\n"
      "Hill and four inhibition models) to a plain-text data file by bounded\n"
      "nonlinear least squares and prints the parameters with standard errors\n"
      "and confidence limits, the correlation matrix, fit statistics, a table\n"
      "of observed against calculated values and a character-cell plot.\n"
      "rivolantrex-batch runs the same fits from scripts, with JSON and SVG\n"
      "output and model comparison.")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()

include(CPack)
