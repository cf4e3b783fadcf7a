# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts in place for users: the programs, their manual pages (made at
# build time by help2man from each program's --help and --version), the docs and, with the
# window, its desktop entry, icon and AppStream metadata. The libraries and headers for other
# projects are cmake/Package.cmake's.
#
# Each rule names its component: programs, manuals, docs, desktop (and development in
# Package.cmake), so that a package can take a part: the Windows zip takes the programs and the
# docs. A program or a run-time module added later joins MARLUNE_INSTALL_PROGRAMS (programs
# with a manual page) or gets an install(TARGETS ... COMPONENT programs) rule of its own.

# The Windows zip is unpacked into a folder of its own: the programs, the licence and the docs
# sit at its top.
if(WIN32)
  set(MARLUNE_INSTALL_PROGRAM_DIR .)
  set(MARLUNE_INSTALL_DOC_DIR docs)
else()
  set(MARLUNE_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
  set(MARLUNE_INSTALL_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
endif()

set(MARLUNE_INSTALL_PROGRAMS)
foreach(program IN ITEMS marlune-cli marlune-mpi marlune)
  if(TARGET ${program})
    list(APPEND MARLUNE_INSTALL_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${MARLUNE_INSTALL_PROGRAMS}
        RUNTIME DESTINATION ${MARLUNE_INSTALL_PROGRAM_DIR} COMPONENT programs)

# Documentation: docs/ as it is; the licence beside it (on Debian the copyright file in the
# package's doc folder, which points to the system's copy of the licence).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${MARLUNE_INSTALL_DOC_DIR}
        COMPONENT docs)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION . COMPONENT docs)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION ${MARLUNE_INSTALL_DOC_DIR} COMPONENT docs)
endif()

# The release notes in Debian's changelog format, compressed as Debian's packages carry them.
find_program(MARLUNE_GZIP gzip)
if(MARLUNE_GZIP AND NOT WIN32)
  set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${MARLUNE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(marlune_changelog ALL DEPENDS ${changelog})
  install(FILES ${changelog} DESTINATION ${MARLUNE_INSTALL_DOC_DIR} COMPONENT docs)
endif()

# Manual pages need the programs to run on the build machine: none in a cross build, and none
# in a sanitizer build, whose MPI program reports the MPI library's own allocations as leaks on
# exit and so fails help2man (that build is for testing, never for installing).
find_program(MARLUNE_HELP2MAN help2man)
if(MARLUNE_HELP2MAN AND MARLUNE_GZIP AND NOT CMAKE_CROSSCOMPILING AND NOT MARLUNE_SANITIZE)
  set(man_pages)
  foreach(program IN LISTS MARLUNE_INSTALL_PROGRAMS)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
    # The first line of --help is the program's own description; help2man's --name wants one
    # line of what the program is.
    if(program STREQUAL "marlune")
      set(what "window of the individual-based population model")
    elseif(program STREQUAL "marlune-mpi")
      set(what "run a scenario table on the processes of an MPI job")
    else()
      set(what "run batches, designs and sweeps of the population model")
    endif()
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${MARLUNE_HELP2MAN} --no-info --section=1 --name=${what} --output=${page}
              $<TARGET_FILE:${program}>
      COMMAND ${MARLUNE_GZIP} -9nf ${page}
      DEPENDS ${program}
      COMMENT "Writing the manual page of ${program}"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(marlune_manuals ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manuals)
else()
  message(STATUS "help2man or gzip not found, or a cross or sanitizer build: no manual pages")
endif()

if(TARGET marlune)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/marlune.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/marlune.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT desktop)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/io.github.marlune.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
endif()
