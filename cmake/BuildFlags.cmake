# SPDX-License-Identifier: GPL-3.0-or-later
# How every target of marlune is compiled: warnings, the floating-point contract and, with
# MARLUNE_SANITIZE, the sanitizers. They are set on marlune's own targets, privately, never on
# the folder: neither a project that embeds marlune nor a consumer of the installed package
# inherits them.
#
# Results must be identical in every build: no fused multiply-add, no fast-math, and the
# extended-precision arithmetic the results depend on is done in software (model/extended).
set(MARLUNE_COMPILE_OPTIONS -Wall -Wextra -Wpedantic -ffp-contract=off)
set(MARLUNE_LINK_OPTIONS)
# Emscripten compiles without exceptions by default, which would turn every RunError of the
# model into an abort of the whole program.
if(EMSCRIPTEN)
  list(APPEND MARLUNE_COMPILE_OPTIONS -fexceptions)
  list(APPEND MARLUNE_LINK_OPTIONS -fexceptions)
endif()
if(MARLUNE_SANITIZE)
  list(APPEND MARLUNE_COMPILE_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=all
       -fno-omit-frame-pointer)
  list(APPEND MARLUNE_LINK_OPTIONS -fsanitize=address,undefined)
endif()

# Gives every target built in folder and the folders below it those options. Run once, after
# the last add_subdirectory: a target added anywhere in marlune gets them without having to
# ask, since one file built without -ffp-contract=off would be enough to change results.
# Static and object libraries are not linked, so they take the compile options alone; what
# links them (in a sanitized build, a program of the embedding project too) needs the sanitizers'
# link options itself.
function(marlune_use_build_flags folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${target} PRIVATE ${MARLUNE_COMPILE_OPTIONS})
    endif()
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE ${MARLUNE_LINK_OPTIONS})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS folders)
    marlune_use_build_flags(${subfolder})
  endforeach()
endfunction()
