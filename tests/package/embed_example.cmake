# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a fresh prefix, configures and builds examples/embed against that
# prefix alone, as another project would, and runs it. Its yearly counts, its output file and
# its summary must be those of marlune-cli for the same seed and parameters.
#
# cmake -D BUILD=... -D EXAMPLE=... -D MAP=... -D CLI=... -D WORK=... -D LIBDIR=lib
#       -D INCLUDEDIR=include -D GENERATOR=... -D CXX=... [-D LAUNCHER=...] [-D BUILD_TYPE=...]
#       [-D LINK_FLAGS=...] -P embed_example.cmake
cmake_minimum_required(VERSION 3.25)

set(seed 42)
set(runs 3)

function(run)  # COMMAND... [IN folder] [OUT variable]
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "IN;OUT" "COMMAND")
  if(NOT arg_IN)
    set(arg_IN ${WORK})
  endif()
  execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${arg_IN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(JOIN arg_COMMAND " " shown)
    message(FATAL_ERROR "${shown}\nfailed (${status}):\n${out}\n${err}")
  endif()
  if(arg_OUT)
    set(${arg_OUT} "${out}" PARENT_SCOPE)
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/example ${WORK}/cli)

run(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix)
# Only the libraries' own headers and the package; nothing of the other folders of src/.
foreach(file IN ITEMS ${INCLUDEDIR}/marlune/model/parameters.hpp
                      ${INCLUDEDIR}/marlune/model/batch.hpp
                      ${INCLUDEDIR}/marlune/model/observer.hpp
                      ${INCLUDEDIR}/marlune/model/version.hpp
                      ${INCLUDEDIR}/marlune/analysis/report.hpp
                      ${INCLUDEDIR}/marlune/request/batch_request.hpp
                      ${LIBDIR}/libmarlune_model.a ${LIBDIR}/libmarlune_analysis.a
                      ${LIBDIR}/libmarlune_request.a
                      ${LIBDIR}/cmake/marlune/marluneConfig.cmake
                      ${LIBDIR}/cmake/marlune/marluneConfigVersion.cmake
                      ${LIBDIR}/cmake/marlune/marluneTargets.cmake)
  if(NOT EXISTS ${WORK}/prefix/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
set(headers ${WORK}/prefix/${INCLUDEDIR}/marlune)
file(GLOB folders RELATIVE ${headers} ${headers}/*)
list(SORT folders)
if(NOT folders STREQUAL "analysis;gis;model;options;request")
  message(FATAL_ERROR
          "${INCLUDEDIR}/marlune holds ${folders}, expected analysis;gis;model;options;request")
endif()
# The package carries no compile or link options of marlune's own build.
file(GLOB target_files ${WORK}/prefix/${LIBDIR}/cmake/marlune/marluneTargets*.cmake)
foreach(target_file IN LISTS target_files)
  file(READ ${target_file} text)
  foreach(option IN ITEMS -ffp-contract -Wall -fsanitize ${BUILD})
    string(FIND "${text}" "${option}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${target_file} mentions ${option}")
    endif()
  endforeach()
endforeach()

set(configure ${CMAKE_COMMAND} -S ${EXAMPLE} -B ${WORK}/build -G ${GENERATOR}
              -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${WORK}/prefix)
if(LAUNCHER)
  list(APPEND configure -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
if(BUILD_TYPE)
  list(APPEND configure -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
if(LINK_FLAGS)
  # A sanitized marlune needs the sanitizers' run-time libraries; the consumer asks for them.
  list(APPEND configure -DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS})
endif()
run(COMMAND ${configure})
run(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build)

file(COPY ${MAP} DESTINATION ${WORK}/example)
file(COPY ${MAP} DESTINATION ${WORK}/cli)
get_filename_component(map_name ${MAP} NAME)
run(COMMAND ${WORK}/build/marlune_embed ${map_name} ${seed} ${runs} IN ${WORK}/example
    OUT printed)
run(COMMAND ${CLI} --seed ${seed} --n-sim ${runs} --map ${map_name} IN ${WORK}/cli
    OUT cli_printed)

file(READ ${WORK}/example/output.txt example_output)
file(READ ${WORK}/cli/output.txt cli_output)
if(NOT example_output STREQUAL cli_output)
  message(FATAL_ERROR "output.txt of the example differs from marlune-cli's")
endif()

# The yearly counts as printed: the output file's rows of the runs, in order.
string(REPLACE "\r" "" rows "${cli_output}")
string(REGEX REPLACE "avg [^\n]*\n" "" rows "${rows}")
string(REGEX REPLACE "\n$" "" rows "${rows}")
string(REPLACE "\n" ";" rows "${rows}")
string(REGEX REPLACE "\n$" "" printed "${printed}")
string(REPLACE "\n" ";" printed "${printed}")
list(LENGTH rows row_count)
math(EXPR expected_count "${runs} * 100")
if(NOT row_count EQUAL expected_count)
  message(FATAL_ERROR "marlune-cli wrote ${row_count} rows of runs, expected ${expected_count}")
endif()
list(SUBLIST printed 0 ${row_count} counts)
list(SUBLIST printed ${row_count} -1 summary)
if(NOT counts STREQUAL rows)
  message(FATAL_ERROR "the yearly counts printed differ from output.txt:\n${printed}")
endif()
list(GET counts 0 first)
if(NOT first STREQUAL "1 1 94")
  message(FATAL_ERROR "first year \"${first}\", expected \"1 1 94\" for seed ${seed}")
endif()

# The summary: the lines marlune-cli prints, the same request run the same way.
string(REPLACE "\n" ";" cli_lines "${cli_printed}")
list(GET summary 0 runs_line)
list(GET summary 1 extinct_line)
if(NOT runs_line STREQUAL "runs: ${runs}" OR NOT extinct_line MATCHES "^extinct by year 100: ")
  message(FATAL_ERROR "unexpected summary:\n${summary}")
endif()
set(from 0)
foreach(line IN LISTS summary)
  list(SUBLIST cli_lines ${from} -1 rest)
  list(FIND rest "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "summary line \"${line}\" not in marlune-cli's report:\n${cli_printed}")
  endif()
  math(EXPR from "${from} + ${at} + 1")
endforeach()

file(REMOVE_RECURSE ${WORK})
message(STATUS "example built on the installed package: ${row_count} yearly counts and the "
               "summary as marlune-cli's")
