#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the R package in r/ (its cleanup step copies the model's sources in), checks it with
# R CMD check --no-manual (which runs the help pages' examples) and runs its tests against the
# given command-line program, the README's R blocks among them.
# Usage: check_r_package.sh SOURCE_DIR MARLUNE_CLI
set -euo pipefail
repo=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Installing the package compiles the model's sources, most of the check's time: on every core,
# without debugging information (which adds about half to each file's time and which the check
# never reads), and through ccache where it is installed, so that a check after a change
# compiles only the files that changed. A file of make variables of the check's own stands in for
# ~/.R/Makevars.
cxx=$(R CMD config CXX20)
flags=$(R CMD config CXX20FLAGS | sed -e 's/^-g //' -e 's/ -g / /g' -e 's/ -g$//')
{
  if command -v ccache > /dev/null; then
    echo "CXX20 = ccache ${cxx}"
  fi
  echo "CXX20FLAGS = ${flags}"
} > "$work/Makevars"
export R_MAKEVARS_USER="$work/Makevars"
export MAKEFLAGS="-j$(nproc)"

# R CMD build works on a copy of the package folder, so it is told where the sources are.
MARLUNE_SOURCE="$repo" R CMD build "$repo/r"
MARLUNE_CLI="$cli" MARLUNE_README="$repo/README.md" R CMD check --no-manual marlune_*.tar.gz
if grep -q '^Status: .*\(ERROR\|WARNING\)' marlune.Rcheck/00check.log; then
  echo "R CMD check of the R package gave errors or warnings" >&2
  exit 1
fi
echo "R CMD check: 1 passed, 0 failed"
