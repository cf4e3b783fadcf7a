#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages marlune needs, if any is missing. `install-deps.sh run` installs
# what building and running the programs needs (the compiler, CMake, Ninja, Qt, CLI11,
# nlohmann-json, GDAL and, for PNG figures, librsvg); `install-deps.sh test` (the default)
# installs those and everything the tests, benchmarks, R and Python packages, MPI program,
# cross-builds and the web build and its browser test need besides.
# As root it runs apt-get itself; otherwise it names the command to run. The test set adds the
# node packages of the page's browser test (npm ci in web/).
set -euo pipefail

set_name=${1:-test}
# libqt6opengl6-dev is only recommended by qt6-base-dev, yet Qt's Charts package needs it.
run_packages=(cmake ninja-build g++ libcli11-dev nlohmann-json3-dev
              qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgdal-dev
              librsvg2-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
               libopenmpi-dev openmpi-bin clang libclang-rt-14-dev
               g++-aarch64-linux-gnu qemu-user g++-mingw-w64-x86-64-posix wine wine64
               python3 python3-jsonschema libmpfr-dev
               pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest
               r-base-dev r-cran-rcpp r-cran-cli r-cran-testthat r-cran-withr
               help2man lintian appstream desktop-file-utils
               emscripten chromium)
case "${set_name}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: scripts/install-deps.sh [run|test]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  :
elif [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # The run set only: without the recommended packages (documentation, fonts, tools), which
  # double what a fresh machine downloads.
  if [ "${set_name}" = run ]; then
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    apt-get install -y -qq "${missing[@]}"
  fi
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi

# The node packages of the page's browser test, as pinned in web/package-lock.json.
web=$(dirname "$0")/../web
if [ "${set_name}" = test ] && [ ! -d "$web/node_modules/playwright-core" ]; then
  if ! command -v npm > /dev/null; then
    echo "npm not found: install it (Debian: npm) for the page's browser test" >&2
    exit 1
  fi
  npm ci --prefix "$web" --no-audit --no-fund
fi
