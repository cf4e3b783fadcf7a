# SPDX-License-Identifier: GPL-3.0-or-later
# The parts of marlune that are built where what they need is installed: the Python package
# (pybind11), the raster map reader marlune-gdal.so (GDAL), the MPI program (MPI) and, with the
# tests, the check of the R package (R), and PNG images of the figures (librsvg and cairo). Each has a cache variable of three values:
#
#   AUTO (the default)  looks for what the part needs at every configure and builds the part
#                       where it is found;
#   ON                  the part is required: configure stops, naming what is missing;
#   OFF                 the part is left out.
#
# AUTO stays AUTO in the cache, so that a part whose packages were installed after the first
# configure (scripts/run.sh installs fewer than scripts/test.sh) is found by the next one rather
# than left out as if the user had chosen so. A value set before (on the command line, in the
# cache, or as a variable of a project that embeds marlune) is the user's and is kept. After
# this file, MARLUNE_PYTHON, MARLUNE_GDAL, MARLUNE_MPI and MARLUNE_PNG hold the outcome, ON or OFF, for the
# rest of the build; MARLUNE_R does once tests/r has looked for R.

# Declares the part's cache variable and sets <var>_MODE to AUTO, ON or OFF.
function(marlune_part var doc)
  set(${var} AUTO CACHE STRING "${doc}: AUTO (where found), ON (required) or OFF")
  set_property(CACHE ${var} PROPERTY STRINGS AUTO ON OFF)
  string(TOUPPER "${${var}}" value)
  if(value STREQUAL "AUTO")
    set(mode AUTO)
  elseif(value MATCHES "^(ON|YES|TRUE|Y|1)$")
    set(mode ON)
  elseif(value MATCHES "^(OFF|NO|FALSE|N|0|)$")
    set(mode OFF)
  else()
    message(FATAL_ERROR "${var}=${${var}}: choose AUTO, ON or OFF")
  endif()
  set(${var}_MODE ${mode} PARENT_SCOPE)
endfunction()

# Sets <var> to ON where what the part needs was found (found is true), to OFF otherwise, and
# says which. A part that is ON and not found stops the configure, naming what it needs.
function(marlune_part_found var found what needs)
  if(${var}_MODE STREQUAL "OFF")
    set(${var} OFF PARENT_SCOPE)
    message(STATUS "${what}: left out (${var}=OFF)")
  elseif(found)
    set(${var} ON PARENT_SCOPE)
    message(STATUS "${what}: yes")
  elseif(${var}_MODE STREQUAL "ON")
    message(FATAL_ERROR
            "${var} is ON, but ${needs} was not found. Install it (scripts/install-deps.sh "
            "test installs what every part needs), or configure with -D${var}=AUTO to build "
            "the part only where it is found.")
  else()
    set(${var} OFF PARENT_SCOPE)
    message(STATUS "${what}: no (${needs} not found)")
  endif()
endfunction()

marlune_part(MARLUNE_PYTHON "Build the Python package marlune (needs pybind11)")
marlune_part(MARLUNE_GDAL "Build marlune-gdal.so, the reader of GIS raster maps (needs GDAL)")
marlune_part(MARLUNE_MPI "Build marlune-mpi, which runs sweeps on MPI processes (needs MPI)")
marlune_part(MARLUNE_R "Check the R package with the tests (needs R)")
marlune_part(MARLUNE_PNG "Draw figures as PNG besides SVG (needs librsvg and cairo)")

# The Python package: under AUTO not in a cross-build, in a project that embeds marlune, or in
# the sanitizer and fuzzing builds (whose runtimes the interpreter does not load). Debian's
# pybind11 and NumPy are built for Debian's Python, so its interpreter is looked for first: one
# found earlier on the PATH (a user's own build of Python) may have neither. Python3_EXECUTABLE
# or Python3_ROOT_DIR choose another.
if(MARLUNE_PYTHON_MODE STREQUAL "AUTO"
   AND (CMAKE_CROSSCOMPILING OR NOT PROJECT_IS_TOP_LEVEL OR MARLUNE_SANITIZE OR MARLUNE_FUZZ))
  set(MARLUNE_PYTHON OFF)
  message(STATUS "The Python package: no (a cross, embedded, sanitizer or fuzzing build)")
else()
  if(NOT MARLUNE_PYTHON_MODE STREQUAL "OFF")
    if(NOT DEFINED Python3_EXECUTABLE AND NOT DEFINED Python3_ROOT_DIR
       AND EXISTS /usr/bin/python3)
      set(Python3_ROOT_DIR /usr)
    endif()
    find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
    if(Python3_FOUND)
      find_package(pybind11 CONFIG QUIET)
    endif()
  endif()
  marlune_part_found(MARLUNE_PYTHON "${pybind11_FOUND}" "The Python package"
                     "pybind11 with Python's headers (Debian: pybind11-dev python3-dev)")
endif()

# The raster reader: under AUTO not in a cross-build (the cross-builds have no GDAL).
if(MARLUNE_GDAL_MODE STREQUAL "AUTO" AND CMAKE_CROSSCOMPILING)
  set(MARLUNE_GDAL OFF)
  message(STATUS "The raster map reader: no (a cross-build): maps are read as text only")
else()
  if(NOT MARLUNE_GDAL_MODE STREQUAL "OFF")
    find_package(GDAL QUIET)
  endif()
  marlune_part_found(MARLUNE_GDAL "${GDAL_FOUND}" "The raster map reader"
                     "GDAL (Debian: libgdal-dev)")
endif()

if(NOT MARLUNE_MPI_MODE STREQUAL "OFF")
  find_package(MPI COMPONENTS CXX QUIET)
endif()
marlune_part_found(MARLUNE_MPI "${MPI_CXX_FOUND}" "The MPI program marlune-mpi"
                   "MPI (Debian: libopenmpi-dev)")

# PNG figures: under AUTO not in a cross-build (the cross-builds have no librsvg). Without them
# the figures are SVG only, and asking for PNG is refused with a message that says why.
if(MARLUNE_PNG_MODE STREQUAL "AUTO" AND CMAKE_CROSSCOMPILING)
  set(MARLUNE_PNG OFF)
  message(STATUS "PNG figures: no (a cross-build): figures are SVG only")
else()
  if(NOT MARLUNE_PNG_MODE STREQUAL "OFF")
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(MARLUNE_RSVG QUIET IMPORTED_TARGET librsvg-2.0 cairo)
    endif()
  endif()
  marlune_part_found(MARLUNE_PNG "${MARLUNE_RSVG_FOUND}" "PNG figures"
                     "librsvg and cairo (Debian: librsvg2-dev)")
endif()
