# SPDX-License-Identifier: GPL-3.0-or-later
# The parts built where what they need is found (cmake/Parts.cmake) are looked for again at each
# configure: a build folder first configured where their packages were missing (as
# scripts/run.sh leaves a machine, before scripts/test.sh installs the rest) builds them once
# the packages are there. A part asked for with ON that is missing stops the configure, naming
# it; one turned OFF stays off. The project is configured in a scratch folder, never built.
#
# cmake -D SOURCE=... -D WORK=... -D GENERATOR=... -D MAKE_PROGRAM=... -D CXX=... -D PYTHON=...
#       -D PARTS=python,gdal,mpi,r -D R_DIR=<folder of R> -P parts.cmake
# PARTS names the parts found by the build that runs this test: only those can be found here.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" PARTS "${PARTS}")
file(REMOVE_RECURSE ${WORK})

# What hides each part as a missing package would, and what shows that it is built: a target of
# the build, or a test.
set(hide_python -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON)
set(show_python -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=OFF)
set(target_python marlune_python)
set(test_python python_package)
set(hide_gdal -DCMAKE_DISABLE_FIND_PACKAGE_GDAL=ON)
set(show_gdal -DCMAKE_DISABLE_FIND_PACKAGE_GDAL=OFF)
set(target_gdal marlune_gdal)
set(hide_mpi -DCMAKE_DISABLE_FIND_PACKAGE_MPI=ON)
set(show_mpi -DCMAKE_DISABLE_FIND_PACKAGE_MPI=OFF)
set(target_mpi marlune-mpi)
set(test_mpi mpi_sweep_matches_threaded_sweep)
# R is a program: the folders that hold one are left out of the searches (through a file that
# sets the cache, since they are a list), so the programs the configure finds besides (Ninja,
# Python) are named.
set(r_dirs ${R_DIR})
string(REPLACE ":" ";" path "$ENV{PATH}")
foreach(dir IN LISTS path ITEMS /usr/local/bin /usr/bin /bin)
  if(EXISTS "${dir}/R")
    list(APPEND r_dirs "${dir}")
  endif()
endforeach()
file(WRITE ${WORK}/hide_r.cmake "set(CMAKE_IGNORE_PATH \"${r_dirs}\" CACHE STRING \"\" FORCE)\n")
file(WRITE ${WORK}/show_r.cmake "set(CMAKE_IGNORE_PATH \"\" CACHE STRING \"\" FORCE)\n")
set(hide_r -C ${WORK}/hide_r.cmake)
set(show_r -C ${WORK}/show_r.cmake)
set(test_r r_package_check)

set(folder ${WORK}/build)
set(python_arg)
if(PYTHON)
  set(python_arg -DPython3_EXECUTABLE=${PYTHON})
endif()

# Configures the scratch folder with the options given; sets status and log (what it printed).
function(configure)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${folder} -G ${GENERATOR}
                          -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX}
                          ${python_arg}
                          -DMARLUNE_UI=OFF -DMARLUNE_BENCH=OFF -DMARLUNE_TESTS=ON ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(status ${status} PARENT_SCOPE)
  set(log "${out}${err}" PARENT_SCOPE)
endfunction()

function(configure_ok step)
  configure(${ARGN})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step}: the configure failed:\n${log}")
  endif()
endfunction()

# Checks, after a configure, which parts are built (the parts given) and which are not (the
# other parts of PARTS), and that every part's cache variable still holds what was asked for.
function(expect step asked)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${folder} --target help
                  OUTPUT_VARIABLE targets RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step}: the build's targets could not be listed")
  endif()
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${folder} -N
                  OUTPUT_VARIABLE tests RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step}: the tests could not be listed")
  endif()
  file(STRINGS ${folder}/CMakeCache.txt cache REGEX "^MARLUNE_(PYTHON|GDAL|MPI|R):")
  foreach(part IN LISTS PARTS)
    string(TOUPPER ${part} name)
    if(NOT "MARLUNE_${name}:STRING=${asked}" IN_LIST cache)
      message(FATAL_ERROR "${step}: the cache holds ${cache}, not MARLUNE_${name}=${asked}")
    endif()
    if(part IN_LIST ARGN)
      set(built TRUE)
    else()
      set(built FALSE)
    endif()
    if(DEFINED target_${part})
      # Ninja's list has "target: phony", Make's "... target".
      string(REGEX MATCH "(^|\n)(\\.\\.\\. )?${target_${part}}(:|\n)" found "${targets}")
      if(built AND NOT found)
        message(FATAL_ERROR "${step}: no target ${target_${part}}")
      elseif(found AND NOT built)
        message(FATAL_ERROR "${step}: the target ${target_${part}} should not be there")
      endif()
    endif()
    if(DEFINED test_${part})
      string(REGEX MATCH ": ${test_${part}}\n" found "${tests}")
      if(built AND NOT found)
        message(FATAL_ERROR "${step}: no test ${test_${part}}")
      elseif(found AND NOT built)
        message(FATAL_ERROR "${step}: the test ${test_${part}} should not be there")
      endif()
    endif()
  endforeach()
endfunction()

set(hide)
set(show)
foreach(part IN LISTS PARTS)
  list(APPEND hide ${hide_${part}})
  list(APPEND show ${show_${part}})
endforeach()

# Configures with the options given, which must fail saying message.
function(configure_fails message)
  configure(${ARGN})
  string(REGEX REPLACE "[ \n]+" " " flat "${log}")
  string(FIND "${flat}" "${message}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "${ARGN}: expected a failed configure saying\n${message}\n"
                        "got status ${status}:\n${log}")
  endif()
endfunction()

# The packages missing at the first configure: no part is built, and each stays AUTO.
configure_ok("with the packages missing" ${hide})
expect("with the packages missing" AUTO)

# ON is required: a missing package stops the configure, naming the part and what it needs.
set(needs_python "pybind11 with Python's headers (Debian: pybind11-dev python3-dev)")
set(needs_gdal "GDAL (Debian: libgdal-dev)")
set(needs_mpi "MPI (Debian: libopenmpi-dev)")
set(needs_r "R (Debian: r-base-dev)")
set(previous)
foreach(part IN LISTS PARTS)
  string(TOUPPER ${part} name)
  configure_fails("MARLUNE_${name} is ON, but ${needs_${part}} was not found. Install it (scripts/install-deps.sh test installs what every part needs), or configure with -DMARLUNE_${name}=AUTO to build the part only where it is found."
                  ${previous} -DMARLUNE_${name}=ON)
  set(previous -DMARLUNE_${name}=AUTO)
endforeach()

# The packages installed: the next configure finds them, without being told.
configure_ok("with the packages installed" ${previous} ${show})
expect("with the packages installed" AUTO ${PARTS})

# OFF is the user's choice, kept although the packages are there.
set(off)
foreach(part IN LISTS PARTS)
  string(TOUPPER ${part} name)
  list(APPEND off -DMARLUNE_${name}=OFF)
endforeach()
configure_ok("every part OFF" ${off})
expect("every part OFF" OFF)

configure_fails("MARLUNE_PYTHON=maybe: choose AUTO, ON or OFF" -DMARLUNE_PYTHON=maybe)

file(REMOVE_RECURSE ${WORK})
message(STATUS "parts found again at each configure: ${PARTS}")
