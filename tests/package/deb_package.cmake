# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as users get it: made by cpack from the build as it is, checked by lintian
# (no errors), unpacked with dpkg-deb, and its marlune-cli run: --version, and a golden batch
# whose output.txt and result must be the golden ones, byte for byte, also through the
# package's Python module when it holds one.
#   cmake -D BUILD=<build folder> -D WORK=<scratch folder> -D GOLDEN=<golden case folder>
#         -D VERSION=<x.y.z> -D PYTHON=<1 when the build made the Python module>
#         -P deb_package.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: exit status ${status}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(cpack -G DEB -B ${WORK}/cpack --config ${BUILD}/CPackConfig.cmake)
file(GLOB debs ${WORK}/cpack/*.deb)
set(deb ${WORK}/cpack/marlune_${VERSION}_amd64.deb)
if(NOT debs STREQUAL deb)
  message(FATAL_ERROR "cpack made '${debs}', not ${deb}")
endif()

# Errors fail the test; warnings are shown in its output.
run(lintian --fail-on error ${deb})
message(STATUS "lintian: ${out}")

run(dpkg-deb -x ${deb} ${WORK}/root)
set(cli ${WORK}/root/usr/bin/marlune-cli)
run(${cli} --version)
string(REPLACE "." "\\." version_pattern "${VERSION}")
if(NOT out MATCHES "^marlune-cli ${version_pattern}( \\(git [^ ()\n]+\\))?\n$")
  message(FATAL_ERROR "the package's marlune-cli --version printed '${out}'")
endif()

file(COPY ${GOLDEN}/map.txt DESTINATION ${WORK}/batch)
file(READ ${GOLDEN}/args args)
separate_arguments(args UNIX_COMMAND "${args}")
execute_process(COMMAND ${cli} ${args} WORKING_DIRECTORY ${WORK}/batch
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the golden batch: exit status ${status}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN}/output.txt
                        ${WORK}/batch/output.txt RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "the package's output.txt differs from ${GOLDEN}/output.txt")
endif()
file(STRINGS ${GOLDEN}/result expected LIMIT_COUNT 1)
string(REGEX REPLACE "\n$" "" out "${out}")
string(REGEX REPLACE ".*\n" "" last "${out}")
if(NOT last STREQUAL expected)
  message(FATAL_ERROR "the golden batch said '${last}', not '${expected}'")
endif()

# The Python package, where the build made one (PYTHON): found where Debian's Python looks, and
# the same golden batch run through it writes the same output.txt.
set(python_dir ${WORK}/root/usr/lib/python3/dist-packages)
if(PYTHON AND NOT EXISTS ${python_dir}/marlune/__init__.py)
  message(FATAL_ERROR "the package holds no Python module in ${python_dir}")
elseif(PYTHON)
  file(WRITE ${WORK}/batch/golden.py [=[
import sys
import marlune
seed, given = None, {}
words = sys.argv[1:]
for i, word in enumerate(words):
    if word == "--seed":
        seed = int(words[i + 1])
    elif word.startswith("--") and "=" in word and not word.startswith("--map="):
        name, value = word[2:].split("=", 1)
        given[name.replace("-", "_")] = value
marlune.run("map.txt", seed=seed, **given).write_output("python.txt")
]=])
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${python_dir}
                          /usr/bin/python3 golden.py ${args}
                  WORKING_DIRECTORY ${WORK}/batch RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the package's Python module: exit status ${status}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN}/output.txt
                          ${WORK}/batch/python.txt RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "the package's Python module wrote another output.txt")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
