# SPDX-License-Identifier: GPL-3.0-or-later
# `PROGRAM --version` prints one line, "NAME VERSION" or "NAME VERSION (git REVISION)", and
# succeeds. Without a display as well: the window answers it without opening.
#   cmake -D PROGRAM=<file> -D NAME=<name> -D VERSION=<x.y.z> -P version_line.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        --unset=QT_QPA_PLATFORM ${PROGRAM} --version
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} --version: exit status ${status}, error output '${err}'")
endif()
if(NOT out MATCHES "^${NAME} ${version_pattern}( \\(git [^ ()\n]+\\))?\n$")
  message(FATAL_ERROR "${NAME} --version printed '${out}'")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "${NAME} --version wrote to the error output: '${err}'")
endif()
