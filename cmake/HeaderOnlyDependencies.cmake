# SPDX-License-Identifier: GPL-3.0-or-later
# CLI11 and nlohmann-json are header-only. A cross-build cannot use the host's package
# configuration, which would put the host's /usr/include before the target's own headers, so
# it gets targets of the same names over copies of just those headers. MARLUNE_HEADERS_FROM
# names the folder that holds CLI/ and nlohmann/ (default /usr/include).
if(NOT CMAKE_CROSSCOMPILING)
  return()
endif()
set(MARLUNE_HEADERS_FROM /usr/include CACHE PATH "folder holding the CLI/ and nlohmann/ headers")
set(staged ${PROJECT_BINARY_DIR}/header-only)
foreach(folder CLI nlohmann)
  if(NOT EXISTS ${MARLUNE_HEADERS_FROM}/${folder})
    message(FATAL_ERROR "${MARLUNE_HEADERS_FROM}/${folder} not found (set MARLUNE_HEADERS_FROM)")
  endif()
  file(COPY ${MARLUNE_HEADERS_FROM}/${folder} DESTINATION ${staged})
endforeach()
foreach(target CLI11::CLI11 nlohmann_json::nlohmann_json)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endforeach()
set(CLI11_FOUND TRUE)
set(nlohmann_json_FOUND TRUE)
