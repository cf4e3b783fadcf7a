# SPDX-License-Identifier: GPL-3.0-or-later
# The packages `cpack` makes from the install rules: on Linux a Debian package of everything
# (marlune_VERSION_ARCH.deb, its dependencies found by dpkg-shlibdeps), on Windows a zip of the
# programs, the licence and the docs (marlune-VERSION-win64.zip). Both reuse the build as it
# is: cpack installs the build tree, it builds nothing.
set(CPACK_PACKAGE_NAME marlune)
set(CPACK_PACKAGE_VENDOR "The marlune developers")
set(CPACK_PACKAGE_CONTACT "The marlune developers <marlune@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/marlune/marlune")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "individual-based, spatially explicit population model")
# Debian's tools want the lines of a package's description short.
set(CPACK_PACKAGE_DESCRIPTION
    "marlune simulates a population animal by animal on a habitat grid.\n\
Each year the population passes through reproduction, survival and\n\
dispersal, with probabilities that fall with the number of animals in\n\
a cell and are scaled down in sink habitat. A batch runs many\n\
replicate runs and reports the probability of extinction; sweeps run\n\
tables of scenarios on threads or MPI processes.\n\
.\n\
This package holds the window (marlune), the command line\n\
(marlune-cli), the MPI program (marlune-mpi), and the model's\n\
libraries and headers for other programs.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME marlune-${PROJECT_VERSION}-win64)
  # One zip of the two components users of the program need; the libraries and headers are
  # for building with marlune, which on Windows starts from the sources.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL programs docs)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The marlune developers <marlune@example.org>")
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CPACK_PACKAGE_HOMEPAGE_URL})
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The Python package is built for one version of Python and imports NumPy; its summaries are
  # pandas tables where pandas is there.
  if(MARLUNE_PYTHON)
    math(EXPR python_next "${Python3_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${python_next}), python3-numpy")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3-pandas)
  endif()
  # PNG figures open librsvg when they are drawn (src/figures), so the library is not among
  # those the programs link, which the dependencies are found from.
  if(MARLUNE_PNG)
    if(CPACK_DEBIAN_PACKAGE_DEPENDS)
      string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", librsvg2-2")
    else()
      set(CPACK_DEBIAN_PACKAGE_DEPENDS librsvg2-2)
    endif()
  endif()
endif()
include(CPack)
