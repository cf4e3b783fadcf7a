# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts in place for other projects: the model library, the analysis,
# GIS, options and batch request libraries above it, their headers under include/marlune
# (model/..., request/..., with the generated model/version.hpp) and a CMake package, so that a
# project writes
#   find_package(marlune 0.2 REQUIRED)
#   target_link_libraries(app PRIVATE marlune::request)   # or marlune::model alone
# and includes "request/batch_request.hpp". Only the libraries' own headers are installed,
# folder by folder, so a header added to a library is installed without further ado.
include(CMakePackageConfigHelpers)

set(MARLUNE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/marlune)

install(TARGETS marlune_model marlune_analysis marlune_gis marlune_options marlune_request
        EXPORT marluneTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
foreach(library IN ITEMS model analysis gis options request)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${library}/include/${library}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/marlune/${library}
          COMPONENT development
          FILES_MATCHING PATTERN "*.hpp")
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/src/model/include/model/version.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/marlune/model COMPONENT development)

install(EXPORT marluneTargets
        NAMESPACE marlune::
        DESTINATION ${MARLUNE_PACKAGE_DIR}
        COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/marluneConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/marluneConfig.cmake
                              INSTALL_DESTINATION ${MARLUNE_PACKAGE_DIR})
# Until 1.0 a minor version may change the interface: 0.2.x satisfies a request for 0.2 only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/marluneConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/marluneConfig.cmake
              ${PROJECT_BINARY_DIR}/marluneConfigVersion.cmake
        DESTINATION ${MARLUNE_PACKAGE_DIR}
        COMPONENT development)
