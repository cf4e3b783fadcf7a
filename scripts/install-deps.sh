#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages needed to build, run and test marlune, if any is missing.
# As root it runs apt-get itself; otherwise it names the command to run.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
          qt6-base-dev qt6-charts-dev qt6-svg-dev nlohmann-json3-dev
          libopenmpi-dev openmpi-bin clang libclang-rt-14-dev
          g++-aarch64-linux-gnu qemu-user g++-mingw-w64-x86-64-posix wine wine64
          python3 python3-jsonschema libmpfr-dev libgdal-dev
          r-base-dev r-cran-rcpp r-cran-cli r-cran-testthat r-cran-withr
          help2man lintian appstream desktop-file-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
