# SPDX-License-Identifier: GPL-3.0-or-later
# The command line starts light: ldd lists at most 10 libraries for it, and neither its help nor
# a batch on a map text loads the GIS library (the dynamic loader's record of the files it opens
# names none of GDAL's). A raster map still loads it, through the raster module.
# Run as: cmake -D CLI=<marlune-cli> -D MAP=<map.txt> -D RASTER=<ON with the module> -D WORK=<dir>
# -P start_libraries.cmake
execute_process(COMMAND ldd ${CLI} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${CLI} failed")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${libraries}")
list(LENGTH lines count)
if(count GREATER 10)
  message(FATAL_ERROR "marlune-cli needs ${count} shared libraries, more than 10:\n${libraries}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
function(loaded_files out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files ${CLI} ${ARGN}
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_QUIET
                  ERROR_VARIABLE record)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "marlune-cli ${ARGN} failed:\n${record}")
  endif()
  set(${out} "${record}" PARENT_SCOPE)
endfunction()

loaded_files(help --help)
loaded_files(batch --seed 1 --n-sim 10 --years 20 --map ${MAP})
foreach(record IN ITEMS help batch)
  if(${record} MATCHES "libgdal|marlune-gdal")
    message(FATAL_ERROR "marlune-cli (${record}) loaded the GIS library on a map text")
  endif()
  if(NOT ${record} MATCHES "libstdc")
    message(FATAL_ERROR "LD_DEBUG=files recorded nothing; the check cannot tell")
  endif()
endforeach()
if(RASTER)
  # An ESRI ASCII grid, which the text reader refuses and the raster module reads.
  string(REPEAT "2 " 20 row)
  string(REPEAT "${row}\n" 20 rows)
  file(WRITE ${WORK}/map.asc "ncols 20\nnrows 20\nxllcorner 0\nyllcorner 0\ncellsize 1\n${rows}")
  loaded_files(raster --seed 1 --n-sim 1 --years 5 --map map.asc)
  # The module is loaded through the descriptor it was checked by, under that descriptor's name.
  if(NOT raster MATCHES "libgdal[^\n]*needed by /proc/self/fd/[0-9]+")
    message(FATAL_ERROR "a raster map did not open the raster module through its descriptor")
  endif()
endif()
file(REMOVE_RECURSE ${WORK})
