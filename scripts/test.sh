#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: once in an
# optimised build (model, command line, window), once with AddressSanitizer and
# UndefinedBehaviorSanitizer (model and command line).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMARLUNE_SANITIZE=ON \
      -DMARLUNE_UI=OFF -DMARLUNE_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
