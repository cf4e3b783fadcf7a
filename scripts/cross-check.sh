#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the model and marlune-cli for 64-bit ARM Linux and for Windows (both static),
# runs the golden batches and a long batch with fractional exponents under qemu-aarch64 and
# wine, on the generator's default path and again with MARLUNE_GENERATOR=scalar, and compares
# every output file byte for byte with the golden files and with the native build, the report
# of every batch included. Packs the Windows build into its zip and
# checks the zip's listing.
#
# The same batches run in WebAssembly too, by the web build's command line under node
# (build-web/marlune-cli.js, from scripts/build-web.sh). Without that build the script fails,
# unless MARLUNE_WEB_OPTIONAL=1 lets it go on without the WebAssembly platform.
# Usage: scripts/cross-check.sh NATIVE_MARLUNE_CLI
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath "$1")
jobs=$(nproc)
work=$(mktemp -d)
# The work folder goes with the script, keeping its exit status. Wine's server may still be
# writing into its prefix as the script ends: it is stopped and waited for first, so that the
# prefix is not removed under its hands.
cleanup() {
  local status=$?
  if [ -z "${KEEP_WORK:-}" ]; then
    if [ -d "$work/wine" ] && command -v wineserver > /dev/null; then
      WINEPREFIX="$work/wine" wineserver -k 2> /dev/null || true
      WINEPREFIX="$work/wine" wineserver -w 2> /dev/null || true
    fi
    rm -rf "$work" 2> /dev/null || { sleep 2; rm -rf "$work" || true; }
  fi
  exit "$status"
}
trap cleanup EXIT
passed=0
failed=0

check() {  # name, expected file, actual file
  if cmp -s "$2" "$3"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $1 differs"
    cmp "$2" "$3" | head -3 || true
  fi
}

# One batch in a fresh folder: map and arguments, output.txt and the report kept.
run_batch() {  # runner..., -- folder map args...
  local runner=()
  while [ "$1" != "--" ]; do runner+=("$1"); shift; done
  shift
  local folder=$1 map=$2
  shift 2
  mkdir -p "$folder"
  cp "$map" "$folder/map.txt"
  (cd "$folder" && "${runner[@]}" "$@" --report report.json \
     > stdout.txt 2> stderr.txt) || true
  tr -d '\r' < "$folder/stdout.txt" | tail -n 1 > "$folder/result.txt"
}

long_args=(--seed 1 --n-sim=120 --betar=2.5 --alphad=0.02 --betad=1.25 --n-ini=60)

# The golden batches and the long batch by one program, checked under the given name.
check_batches() {  # name, program, runner...
  local name=$1 program=$2
  shift 2
  local runner=("$@")
  for case in tests/cli/golden/*/; do
    local id
    id=$(basename "$case")
    read -r -a args < "$case/args"
    run_batch "${runner[@]}" "$program" -- "$work/$name/$id" "$case/map.txt" "${args[@]}"
    check "$name $id output.txt" "$case/output.txt" "$work/$name/$id/output.txt"
    printf '%s\n' "$(head -n 1 "$case/result" | tr -d '\r')" > "$work/$name/$id/expected.txt"
    if grep -q '^error: ' "$work/$name/$id/expected.txt"; then
      # The command line names what failed and ends with the window's message in brackets;
      # the golden result holds that message alone.
      # A program that did not start leaves no message: the check below reports it.
      { grep -o 'error: .*' "$work/$name/$id/stderr.txt" || true; } | tr -d '\r' |
        sed -E 's/^error: .* \(([^()]*)\)$/error: \1/' > "$work/$name/$id/result.txt"
    fi
    check "$name $id result" "$work/$name/$id/expected.txt" "$work/$name/$id/result.txt"
    # The report's figures (the growth rate's logarithms, the habitat counts) must not depend
    # on the platform either; a failed batch writes none anywhere.
    if [ -f "$work/native/$id/report.json" ]; then
      check "$name $id report" "$work/native/$id/report.json" "$work/$name/$id/report.json"
    elif [ -f "$work/$name/$id/report.json" ]; then
      check "$name $id report" /dev/null "$work/$name/$id/report.json"
    fi
  done
  run_batch "${runner[@]}" "$program" -- "$work/$name/long" map.txt "${long_args[@]}"
  check "$name long batch output.txt" "$work/native/long/output.txt" "$work/$name/long/output.txt"
  check "$name long batch report" "$work/native/long/report.json" "$work/$name/long/report.json"
}

# Builds marlune-cli for a platform and checks its batches twice: on the generator's default
# path (the vector one where the processor has it) and on the portable one that
# MARLUNE_GENERATOR=scalar forces, both against the same golden and native files.
build_and_check() {  # name, toolchain, runner...
  local name=$1 toolchain=$2
  shift 2
  local build="build-cross-$name"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$toolchain.cmake" \
        -DMARLUNE_UI=OFF -DMARLUNE_BENCH=OFF -DBUILD_TESTING=OFF > /dev/null
  cmake --build "$build" -j "$jobs" --target marlune-cli > /dev/null
  local program
  program=$(realpath "$build"/src/cli/marlune-cli*)
  check_batches "$name" "$program" "$@"
  check_batches "$name-scalar" "$program" env MARLUNE_GENERATOR=scalar "$@"
}

run_batch "$native" -- "$work/native/long" map.txt "${long_args[@]}"
for case in tests/cli/golden/*/; do
  read -r -a args < "$case/args"
  run_batch "$native" -- "$work/native/$(basename "$case")" "$case/map.txt" "${args[@]}"
done
# WebAssembly: one program, with no vector path of the generator to leave.
web_cli=build-web/marlune-cli.js
if [ -f "$web_cli" ] && [ -f "${web_cli%.js}.wasm" ]; then
  check_batches wasm "$(realpath "$web_cli")" node --no-experimental-fetch
elif [ "${MARLUNE_WEB_OPTIONAL:-}" = 1 ]; then
  echo "cross-check: WebAssembly left out: $web_cli not built (scripts/build-web.sh builds it)"
else
  echo "cross-check: $web_cli not built: run scripts/build-web.sh first, or set" \
       "MARLUNE_WEB_OPTIONAL=1 to check the other platforms without it" >&2
  exit 1
fi
build_and_check aarch64 aarch64-linux-gnu qemu-aarch64
export WINEPREFIX="$work/wine" WINEDEBUG=-all
# Wine makes a new prefix when it first starts a program, and a program started while the
# prefix is still being set up may fail to load (STATUS_DLL_NOT_FOUND): the prefix is made, and
# waited for, before the first batch.
wineboot --init > /dev/null 2>&1 || true
wineserver -w 2> /dev/null || true
build_and_check windows x86_64-w64-mingw32 wine

# The Windows zip, packed by cpack from the Windows build: marlune-cli.exe, the licence, the
# README and docs/ in one folder, and nothing else; the program in it runs.
version=$(sed -n 's/^project(marlune VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
zip_name="marlune-$version-win64"
(cd build-cross-windows && cpack -G ZIP -B "$work/zip" > /dev/null)
{
  printf '%s\n' "$zip_name/marlune-cli.exe" "$zip_name/LICENSE" "$zip_name/README.md"
  find docs -type f | sed "s|^|$zip_name/|"
} | sort > "$work/zip/expected.txt"
python3 -c 'import sys, zipfile
print("\n".join(sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))))' \
  "$work/zip/$zip_name.zip" > "$work/zip/listing.txt"
check "windows zip listing" "$work/zip/expected.txt" "$work/zip/listing.txt"
python3 -m zipfile -e "$work/zip/$zip_name.zip" "$work/zip/unpacked"
wine "$work/zip/unpacked/$zip_name/marlune-cli.exe" --version | tr -d '\r' > "$work/zip/version.txt"
sed -i 's/ (git [^()]*)$//' "$work/zip/version.txt"
echo "marlune-cli $version" > "$work/zip/expected-version.txt"
check "windows zip marlune-cli --version" "$work/zip/expected-version.txt" "$work/zip/version.txt"
echo "cross-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
