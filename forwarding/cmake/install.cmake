# Installs libportico.so with a pkg-config file and a CMake package config
# with its version (find_package(portico 1.0) gives the imported target
# portico::portico), all in the component "portico". Nothing else of the
# forwarding library is installed: the stand-ins of libhalyard.so stay in the
# build tree.
include(CMakePackageConfigHelpers)

set(PORTICO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/portico)

install(TARGETS portico EXPORT porticoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT portico)
install(EXPORT porticoTargets
  NAMESPACE portico::
  DESTINATION ${PORTICO_CMAKE_DIR} COMPONENT portico)

write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/porticoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/porticoConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/porticoConfigVersion.cmake
  DESTINATION ${PORTICO_CMAKE_DIR} COMPONENT portico)

configure_file(${CMAKE_CURRENT_LIST_DIR}/portico.pc.in ${CMAKE_CURRENT_BINARY_DIR}/portico.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/portico.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT portico)
