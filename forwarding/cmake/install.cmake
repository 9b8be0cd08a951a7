# Installs libportico.so with a pkg-config file and a CMake package config
# (find_package(portico) gives the imported target portico::portico).
install(TARGETS portico EXPORT porticoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT portico)
install(EXPORT porticoTargets
  NAMESPACE portico::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/portico COMPONENT portico)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/porticoConfig.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/portico COMPONENT portico)

configure_file(${CMAKE_CURRENT_LIST_DIR}/portico.pc.in
  ${CMAKE_CURRENT_BINARY_DIR}/portico.pc COPYONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/portico.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT portico)
