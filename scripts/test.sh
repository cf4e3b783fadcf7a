#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite: once in an
# optimised g++ build (everything), once built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (all but the window), then cross-builds the command line for 64-bit
# ARM Linux and Windows and compares their batches, run under qemu and wine, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build-clang-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DMARLUNE_SANITIZE=ON -DMARLUNE_UI=OFF -DMARLUNE_BENCH=OFF
cmake --build build-clang-sanitize -j "$jobs"
ctest --test-dir build-clang-sanitize --output-on-failure -j "$jobs"

scripts/cross-check.sh build/src/cli/marlune-cli
