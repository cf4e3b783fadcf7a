#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and opens the window in the repository folder (so the
# bundled map.txt is read). Without a display it runs one batch on the command line instead,
# writing output.txt here. Extra arguments go to the program (for example --seed 42).
# It installs and builds only what running needs: no tests, benchmarks, R or MPI (those are
# scripts/test.sh's). The raster module, marlune-gdal.so, is built with the programs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMARLUNE_TESTS=OFF -DMARLUNE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target marlune marlune-cli

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/src/ui/marlune "$@"
fi
echo "No display found: running one batch with the default parameters on map.txt." >&2
exec build/src/cli/marlune-cli "$@"
