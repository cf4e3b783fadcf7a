# SPDX-License-Identifier: GPL-3.0-or-later
# The compile options that decide marlune's results, on every file of marlune and on nothing
# else. MODE own: every file of this build has them. MODE embedded: a project that adds marlune
# with add_subdirectory (tests/package/embedding) gets them on marlune's files only, none of
# marlune's tests, benchmarks, window or install rules unless it asks for them, and no build
# type of marlune's choosing.
#
# cmake -D MODE=own -D COMMANDS=compile_commands.json -D SOURCE=... -D BINARY=...
#       [-D SANITIZE=ON] -P build_flags.cmake
# cmake -D MODE=embedded -D SOURCE=... -D WORK=... -D GENERATOR=... -D CXX=...
#       -P build_flags.cmake
cmake_minimum_required(VERSION 3.25)

set(required -Wall -Wextra -Wpedantic -ffp-contract=off)
list(JOIN required " " required_text)

# Sets files and commands to the compile_commands.json entries, paired by index.
function(read_commands path)
  file(READ ${path} json)
  string(JSON count LENGTH "${json}")
  if(count EQUAL 0)
    message(FATAL_ERROR "${path} lists no files")
  endif()
  math(EXPR last "${count} - 1")
  set(files)
  set(commands)
  foreach(i RANGE ${last})
    string(JSON file GET "${json}" ${i} file)
    string(JSON command GET "${json}" ${i} command)
    list(APPEND files "${file}")
    # A command as a list of its words, each between spaces.
    string(REPLACE ";" "\\;" command " ${command} ")
    list(APPEND commands "${command}")
  endforeach()
  set(files "${files}" PARENT_SCOPE)
  set(commands "${commands}" PARENT_SCOPE)
endfunction()

function(has command option result)
  string(FIND "${command}" " ${option} " at)
  if(at EQUAL -1)
    set(${result} FALSE PARENT_SCOPE)
  else()
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

if(MODE STREQUAL "own")
  if(SANITIZE)
    list(APPEND required -fsanitize=address,undefined)
  endif()
  read_commands(${COMMANDS})
  set(i 0)
  set(checked 0)
  foreach(file IN LISTS files)
    list(GET commands ${i} command)
    math(EXPR i "${i} + 1")
    # When marlune is embedded, the files of the project around it are not marlune's.
    string(FIND "${file}" "${SOURCE}/" in_source)
    string(FIND "${file}" "${BINARY}/" in_binary)
    if(NOT in_source EQUAL 0 AND NOT in_binary EQUAL 0)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    foreach(option IN LISTS required)
      has("${command}" ${option} found)
      if(NOT found)
        message(FATAL_ERROR "${file} is compiled without ${option}:\n${command}")
      endif()
    endforeach()
    # A file sees a library's headers only through that library's include/ folder, which it
    # gets by linking the library; src/ itself or a library's source folder would let it
    # include headers of libraries it does not link.
    string(REGEX MATCHALL " -I[^ ]+" include_options "${command}")
    foreach(option IN LISTS include_options)
      string(REGEX REPLACE "^ -I" "" folder "${option}")
      get_filename_component(folder "${folder}" ABSOLUTE BASE_DIR "${BINARY}")
      file(RELATIVE_PATH relative "${SOURCE}" "${folder}")
      if((relative STREQUAL "src" OR relative MATCHES "^src/")
         AND NOT relative MATCHES "^src/[a-z]+/include$")
        message(FATAL_ERROR "${file} is compiled with ${folder} on the include path, "
                            "beyond a library's include folder:\n${command}")
      endif()
    endforeach()
  endforeach()
  list(JOIN required " " required_text)
  message(STATUS "${checked} files, each compiled with ${required_text}")
  return()
endif()

# Configures the embedding project in folder with the options given, and sets files and
# commands to its compile commands.
function(configure_embedding folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/embedding -B ${folder}
                          -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=
                          -DMARLUNE_SOURCE_DIR=${SOURCE} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring the embedding project ${ARGN} failed:\n${out}\n${err}")
  endif()
  read_commands(${folder}/compile_commands.json)
  set(files "${files}" PARENT_SCOPE)
  set(commands "${commands}" PARENT_SCOPE)
endfunction()

# Checks the compile commands of the embedding project; sets count to the number of marlune's
# files and folders to the top folders of marlune they are in (src/ui/ apart from src).
function(check_embedding)
  set(i 0)
  set(own 0)
  set(marlune 0)
  set(tops)
  foreach(file IN LISTS files)
    list(GET commands ${i} command)
    math(EXPR i "${i} + 1")
    if(file STREQUAL "${SOURCE}/examples/embed/main.cpp")
      # The embedding project's own file: C++20 for marlune's headers, nothing else of marlune.
      math(EXPR own "${own} + 1")
      foreach(option IN LISTS required ITEMS -fsanitize=address,undefined -O2 -g)
        has("${command}" ${option} found)
        if(found)
          message(FATAL_ERROR
                  "the embedding project's file is compiled with ${option}:\n${command}")
        endif()
      endforeach()
      if(NOT command MATCHES " -std=(gnu|c)\\+\\+20 ")
        message(FATAL_ERROR "the embedding project's file is not compiled as C++20:\n${command}")
      endif()
      continue()
    endif()
    math(EXPR marlune "${marlune} + 1")
    file(RELATIVE_PATH relative ${SOURCE} ${file})
    string(REGEX MATCH "^[^/]+(/ui/)?" top "${relative}")
    list(APPEND tops ${top})
    foreach(option IN LISTS required)
      has("${command}" ${option} found)
      if(NOT found)
        message(FATAL_ERROR "${file} is compiled without ${option}:\n${command}")
      endif()
    endforeach()
    foreach(option IN ITEMS -O2 -g)
      has("${command}" ${option} found)
      if(found)
        message(FATAL_ERROR "${file} is compiled with ${option}, a build type of marlune's own")
      endif()
    endforeach()
    # marlune's paths are its own, not those of the project that adds it.
    string(FIND "${command}" "${CMAKE_CURRENT_LIST_DIR}/embedding" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} is compiled with a path of the embedding project:\n${command}")
    endif()
  endforeach()
  if(NOT own EQUAL 1)
    message(FATAL_ERROR "the embedding project's file is not among the compile commands")
  endif()
  list(REMOVE_DUPLICATES tops)
  list(SORT tops)
  set(count ${marlune} PARENT_SCOPE)
  set(folders "${tops}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})

# By default: the libraries and the command line, no tests, benchmarks, window or install rules.
configure_embedding(${WORK}/default)
check_embedding()
if(NOT folders STREQUAL "src")
  message(FATAL_ERROR "built by default when embedded: files of ${folders}, expected src only")
endif()
file(READ ${WORK}/default/marlune/cmake_install.cmake install_rules)
if(install_rules MATCHES "marluneTargets")
  message(FATAL_ERROR "marlune installs its package when embedded")
endif()
set(default_count ${count})

# Asked for, the tests and benchmarks are built, with marlune's options and paths, and with
# them the window's display part without Qt, whose drawing sequence the tests hold.
configure_embedding(${WORK}/forced -DMARLUNE_TESTS=ON -DMARLUNE_BENCH=ON)
check_embedding()
if(NOT folders STREQUAL "bench;src;src/ui/;tests")
  message(FATAL_ERROR "with tests and benchmarks asked for: files of ${folders}")
endif()

file(REMOVE_RECURSE ${WORK})
message(STATUS "marlune's files compiled with ${required_text} (${default_count} by default, "
               "${count} with tests and benchmarks), the embedding project's without")
