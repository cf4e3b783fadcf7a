# SPDX-License-Identifier: GPL-3.0-or-later
# The version is set once, in project(VERSION); the files that carry it as well must agree:
# the R package's DESCRIPTION, the Python package's pyproject.toml, the newest release of the AppStream metadata and the newest
# entry of the Debian changelog.
#   cmake -D SOURCE=<repository> -D VERSION=<x.y.z> -P version_files.cmake
function(expect_version file pattern)
  file(READ ${SOURCE}/${file} text)
  if(NOT text MATCHES "${pattern}")
    message(SEND_ERROR "${file}: no version where expected")
  elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(SEND_ERROR "${file}: version ${CMAKE_MATCH_1}, the project's is ${VERSION}")
  endif()
endfunction()
expect_version(r/DESCRIPTION "\nVersion: ([^\n]*)\n")
expect_version(pyproject.toml "\nversion = \"([^\"]*)\"\n")
expect_version(packaging/io.github.marlune.metainfo.xml "<release version=\"([^\"]*)\"")
expect_version(packaging/changelog "^marlune \\(([^)]*)\\)")
