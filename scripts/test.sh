#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything and runs the whole test suite: once in an
# optimised g++ build (everything), once built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer (all but the window), runs each fuzz target for a few seconds
# (libFuzzer, clang), then cross-builds the command line for 64-bit ARM Linux and Windows and
# compares their batches, run under qemu and wine, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
# The tests and benchmarks are asked for by name: run.sh may have configured this folder
# without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARLUNE_TESTS=ON -DMARLUNE_BENCH=ON
cmake --build build -j "$jobs"
# python3 finds the module just built, without an install: a path file in the user's site
# folder (one per Python version, so it serves every python3.X of the version built for).
if compgen -G "build/python/marlune/_marlune*.so" > /dev/null; then
  user_site=$(/usr/bin/python3 -m site --user-site)
  mkdir -p "$user_site"
  printf '%s\n' "$PWD/build/python" > "$user_site/marlune-build.pth"
  echo "python3 finds marlune in $PWD/build/python ($user_site/marlune-build.pth)"
fi
ctest --test-dir build --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build-clang-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DMARLUNE_SANITIZE=ON -DMARLUNE_UI=OFF -DMARLUNE_BENCH=OFF
cmake --build build-clang-sanitize -j "$jobs"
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
