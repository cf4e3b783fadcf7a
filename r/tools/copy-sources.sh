#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Brings the model's sources into src/marlune, so that the package compiles the same files as
# every other program of the repository without keeping a copy of them under version control.
#
# The repository is the folder named by MARLUNE_SOURCE, or else the parent of the package
# folder when that holds src/model. Without either (a source tarball unpacked elsewhere), the
# copies the tarball carries are used as they are. Files are copied only when they differ, and
# when any did, every object file is removed: R's make knows nothing of header dependencies.
#
# Run from the package folder by configure (before an install) and by cleanup (which
# R CMD build runs before it packs the tarball, so that the tarball carries current copies).
set -e

dest=src/marlune
repo=
if [ -n "${MARLUNE_SOURCE}" ]; then
  repo=${MARLUNE_SOURCE}
  if [ ! -f "${repo}/src/model/include/model/batch.hpp" ]; then
    echo "MARLUNE_SOURCE=${repo}: no src/model/include/model/batch.hpp there" >&2
    exit 1
  fi
elif [ -f ../src/model/include/model/batch.hpp ] && [ -f ../CMakeLists.txt ]; then
  repo=..
fi

if [ -z "${repo}" ]; then
  if [ -f "${dest}/model/batch.hpp" ]; then
    echo "marlune: using the model's sources carried in ${dest}"
    exit 0
  fi
  echo "marlune: the model's sources are not here; install the package from the repository's" >&2
  echo "r/ folder, or set MARLUNE_SOURCE to the repository's folder" >&2
  exit 1
fi

changed=no
staged=$(mktemp -d)
trap 'rm -rf "${staged}"' EXIT

# What the package compiles: the model, the analysis library, the options table, the batch
# request, the sweep's table, runner and designs
# (not its command-line parts), the sensitivity indices of a finished design (the analyze
# command's code, for marlune_sensitivity), the figures' PNG rendering, the comparison of
# scenarios (the compare command's code, for marlune_compare) and the raster map reader where
# the repository has one. Each library's headers come from its include/<library>/ folder; here
# they sit beside its sources, and src/marlune on the include path lets "model/batch.hpp" name
# them all the same.
mkdir -p "${staged}/model" "${staged}/analysis" "${staged}/sweep" "${staged}/sensitivity" \
  "${staged}/figures" "${staged}/compare" "${staged}/gis" "${staged}/options" "${staged}/request"
cp "${repo}"/src/model/*.cpp "${repo}"/src/model/include/model/*.hpp "${staged}/model/"
version=$(sed -n 's/^project(marlune VERSION \([0-9][0-9.]*\).*/\1/p' "${repo}/CMakeLists.txt")
sed "s/@PROJECT_VERSION@/${version}/" "${repo}/src/model/version.hpp.in" \
  > "${staged}/model/version.hpp"
cp "${repo}"/src/analysis/*.cpp "${repo}"/src/analysis/include/analysis/*.hpp "${staged}/analysis/"
# The git revision, as the CMake build writes it (cmake/Revision.cmake): empty outside a checkout.
revision=
if [ -e "${repo}/.git" ] && command -v git > /dev/null 2>&1; then
  revision=$(git -C "${repo}" describe --always --dirty 2> /dev/null || true)
fi
sed "s/@MARLUNE_REVISION@/${revision}/" "${repo}/src/analysis/revision.hpp.in" \
  > "${staged}/analysis/revision.hpp"
for f in sweep sweep_folder scenario_table design design_command; do
  cp "${repo}/src/sweep/${f}.cpp" "${repo}/src/sweep/include/sweep/${f}.hpp" "${staged}/sweep/"
done
# The options table and the batch request, through which the package runs its batches, and the
# snapshots a request may ask for, and the cell size of a map for walks in its units.
for lib in options request; do
  cp "${repo}"/src/${lib}/*.cpp "${repo}"/src/${lib}/include/${lib}/*.hpp "${staged}/${lib}/"
done
for f in ascii_grid.cpp snapshots.cpp cell_size.cpp include/gis/ascii_grid.hpp \
         include/gis/snapshots.hpp include/gis/cell_size.hpp; do
  cp "${repo}/src/gis/${f}" "${staged}/gis/"
done
cp "${repo}"/src/sensitivity/*.cpp "${repo}"/src/sensitivity/include/sensitivity/*.hpp \
  "${staged}/sensitivity/"
cp "${repo}"/src/figures/*.cpp "${repo}"/src/figures/include/figures/*.hpp "${staged}/figures/"
cp "${repo}"/src/compare/*.cpp "${repo}"/src/compare/include/compare/*.hpp "${staged}/compare/"
for f in raster_map.cpp include/gis/raster_map.hpp include/gis/raster_reader.hpp \
         include/gis/georeference.hpp; do
  if [ -f "${repo}/src/gis/${f}" ]; then cp "${repo}/src/gis/${f}" "${staged}/gis/"; fi
done

for folder in model analysis sweep sensitivity figures compare gis options request; do
  mkdir -p "${dest}/${folder}"
  for f in "${staged}/${folder}"/*; do
    [ -f "${f}" ] || continue
    target="${dest}/${folder}/$(basename "${f}")"
    if ! cmp -s "${f}" "${target}"; then
      cp "${f}" "${target}"
      changed=yes
    fi
  done
  for f in "${dest}/${folder}"/*.cpp "${dest}/${folder}"/*.hpp; do
    [ -f "${f}" ] || continue
    if [ ! -f "${staged}/${folder}/$(basename "${f}")" ]; then
      rm -f "${f}"
      changed=yes
    fi
  done
done

if [ "${changed}" = yes ]; then
  find src -name '*.o' -exec rm -f {} +
  echo "marlune: copied the model's sources from ${repo}/src"
fi
