#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs the whole test suite: once in an
# optimised g++ build (everything), once built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (all but the window), runs each fuzz target for a few seconds
# (libFuzzer, clang), then cross-builds the command line for 64-bit ARM Linux and Windows and
# compares their batches, run under qemu and wine, byte for byte; and builds the command line
# for WebAssembly (scripts/build-web.sh) to compare its batches, run under node, too.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)

# Stops when a test that this command installed the packages for is missing from a build: it
# was left out at configure, and the message names it and what it needs. Arguments: the build
# folder, then pairs of a test's name and what it needs.
require_tests() {
  local build=$1 names missing=0
  shift
  names=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
  while [ $# -gt 0 ]; do
    if ! grep -qxF -- "$1" <<< "$names"; then
      echo "test.sh: the test $1 was left out of $build/: it needs $2" >&2
      missing=1
    fi
    shift 2
  done
  [ "$missing" -eq 0 ]
}

# The tests and benchmarks are asked for by name: run.sh may have configured this folder
# without them. So is every part built only where its packages are found (cmake/Parts.cmake):
# ON makes the configure stop, naming what is missing, rather than leave the part's tests out.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLUNE_TESTS=ON -DMARLUNE_BENCH=ON \
      -DMARLUNE_PYTHON=ON -DMARLUNE_GDAL=ON -DMARLUNE_MPI=ON -DMARLUNE_R=ON -DMARLUNE_PNG=ON
cmake --build build -j "$jobs"
require_tests build \
  python_package "the Python package (pybind11-dev, python3-numpy, python3-pytest)" \
  r_package_check "R (r-base-dev)" \
  mpi_sweep_matches_threaded_sweep "MPI (libopenmpi-dev, openmpi-bin)" \
  RasterMap.SameCodesGiveTheSameBatchAsTextAsciiGridAndGeoTiff "GDAL (libgdal-dev)" \
  marlune_raster_window_test "GDAL (libgdal-dev)" \
  ExtendedFunctions.ExpAgainstMpfr "MPFR (libmpfr-dev)" \
  report_files_validate "/usr/bin/python3 (python3, python3-jsonschema)" \
  docs_are_true "/usr/bin/python3 (python3)" \
  package_parts_found_again "the Python package, GDAL, MPI and R" \
  package_desktop_entry "desktop-file-validate and appstreamcli (desktop-file-utils, appstream)" \
  web_browser_golden "node (nodejs)"
# The Debian package is made on x86-64 only.
if [ "$(uname -m)" = x86_64 ]; then
  require_tests build package_deb "dpkg-deb and lintian (lintian)"
fi
# python3 finds the module just built, without an install: a path file in the user's site
# folder (one per Python version, so it serves every python3.X of the version built for).
if compgen -G "build/python/marlune/_marlune*.so" > /dev/null; then
  user_site=$(/usr/bin/python3 -m site --user-site)
  mkdir -p "$user_site"
  printf '%s\n' "$PWD/build/python" > "$user_site/marlune-build.pth"
  echo "python3 finds marlune in $PWD/build/python ($user_site/marlune-build.pth)"
fi
# The page, for its browser test (web_browser_golden, which fails here rather than being skipped
# when a part is missing), and the command line for WebAssembly, which the cross-check runs below.
scripts/build-web.sh
export MARLUNE_WEB_REQUIRED=1
ctest --test-dir build --output-on-failure -j "$jobs"

# Without the Python package and the R package's check, which a sanitized build leaves out.
CC=clang CXX=clang++ cmake -S . -B build-clang-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DMARLUNE_SANITIZE=ON -DMARLUNE_UI=OFF -DMARLUNE_BENCH=OFF -DMARLUNE_GDAL=ON -DMARLUNE_MPI=ON
cmake --build build-clang-sanitize -j "$jobs"
require_tests build-clang-sanitize \
  mpi_sweep_matches_threaded_sweep "MPI (libopenmpi-dev, openmpi-bin)" \
  RasterMap.SameCodesGiveTheSameBatchAsTextAsciiGridAndGeoTiff "GDAL (libgdal-dev)" \
  ExtendedFunctions.ExpAgainstMpfr "MPFR (libmpfr-dev)"
# The PNG figures' libraries keep caches for the life of the process, which LeakSanitizer
# would take for the program's leaks.
LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" \
  ctest --test-dir build-clang-sanitize --output-on-failure -j "$jobs"

# A short run of each fuzz target, so that a change that breaks a parser or the cycle shows up
# at once. New inputs and any failing one go to a scratch folder, never to the seed corpora.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMARLUNE_FUZZ=ON -DMARLUNE_UI=OFF -DMARLUNE_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target map_reader_fuzzer text_fuzzer batch_fuzzer
fuzz_work=$(mktemp -d)
for target in map_reader text batch; do
  mkdir -p "$fuzz_work/$target"
  if ! "build-fuzz/tests/fuzz/${target}_fuzzer" -max_total_time=5 \
       -artifact_prefix="$fuzz_work/$target-" "$fuzz_work/$target" "tests/fuzz/corpus/$target" \
       > "$fuzz_work/$target.log" 2>&1; then
    tail -n 25 "$fuzz_work/$target.log"
    echo "fuzz: $target failed; the input is kept in $fuzz_work" >&2
    exit 1
  fi
  echo "fuzz: $target: $(grep -o 'Done [0-9]* runs' "$fuzz_work/$target.log" | tail -n 1)"
done
rm -rf "$fuzz_work"

scripts/cross-check.sh build/src/cli/marlune-cli
