#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds marlune for the web with Debian's emscripten (scripts/install-deps.sh test installs
# it), from the same sources and CMake targets as the native build, into build-web/:
#   build-web/marlune-cli.js (+ .wasm)  the command line, run by node on the real files:
#                                       node --no-experimental-fetch build-web/marlune-cli.js ...
#   build-web/www/                      the page: index.html, its scripts and the .wasm; any
#                                       static server serves it (python3 -m http.server)
# Usage: scripts/build-web.sh
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in emcmake emcc node; do
  if ! command -v "$tool" > /dev/null; then
    echo "build-web: $tool not found; install emscripten and nodejs (scripts/install-deps.sh test)" >&2
    exit 1
  fi
done
# emcc's optimizer needs acorn, which Debian installs beside node's own modules.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
fi
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" > /dev/null
cmake --build build-web -j "$(nproc)" --target marlune-cli marlune-web
cp build-web/src/cli/marlune-cli.js build-web/src/cli/marlune-cli.wasm build-web/
# The page: its sources, the bundled map and the module its workers run.
rm -rf build-web/www
mkdir -p build-web/www
cp web/index.html web/style.css web/app.js web/worker.js map.txt build-web/www/
cp build-web/src/cli/marlune-web.js build-web/src/cli/marlune-web.wasm build-web/www/
echo "build-web: build-web/marlune-cli.js and the page in build-web/www/"
