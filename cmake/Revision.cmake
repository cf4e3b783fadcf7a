# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the header that names the git revision the programs are built from:
#   cmake -D SOURCE=<checkout> -D TEMPLATE=<revision.hpp.in> -D OUTPUT=<revision.hpp> -P Revision.cmake
# The revision is empty when SOURCE is no checkout (a source tarball) or git is missing. Run at
# every build, not only at configure time, so that a commit or an edit shows in the next build;
# configure_file leaves the header untouched when the revision is the same, so an unchanged tree
# compiles nothing again.
set(MARLUNE_REVISION "")
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS "${SOURCE}/.git")
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE}" describe --always --dirty
                  OUTPUT_VARIABLE MARLUNE_REVISION
                  OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(MARLUNE_REVISION "")
  endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
