# Installs libportico.so with a pkg-config file and a CMake package config
# with its version (find_package(portico 1.0) gives the imported target
# portico::portico), and the link stub libhalyard.so, all in the component
# "portico". The stand-ins of libhalyard.so stay in the build tree.
include(CMakePackageConfigHelpers)

set(PORTICO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/portico)
# Outside the dynamic linker's search path: the linker is pointed here with
# -rpath-link to check libportico.so's counterparts, and at run time the
# dynamic linker finds the real runtime library, never this one.
set(PORTICO_STUB_DIR ${CMAKE_INSTALL_LIBDIR}/portico/stubs)

# The drop-in folder: libportico.so under the NVIDIA sonames it stands in
# for, as links, for a program that needs them by name (a preloaded
# libportico.so does not satisfy a needed name). Outside the dynamic
# linker's default search, so that only a process given
# LD_LIBRARY_PATH=<this folder> takes libportico.so for NVIDIA's libraries.
set(PORTICO_DROP_IN_DIR ${CMAKE_INSTALL_LIBDIR}/portico/drop-in)
if(IS_ABSOLUTE "${PORTICO_DROP_IN_DIR}")
  set(PORTICO_DROP_IN_FULL_DIR ${PORTICO_DROP_IN_DIR})
else()
  set(PORTICO_DROP_IN_FULL_DIR ${CMAKE_INSTALL_PREFIX}/${PORTICO_DROP_IN_DIR})
endif()
# The sonames: the driver API's, and the runtime's of the CUDA release whose
# declarations libportico.so presents.
set(PORTICO_DROP_IN_NAMES libcuda.so.1 libcudart.so.12)

install(TARGETS portico EXPORT porticoTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT portico)
# Relative links, made in the build tree and installed as links: the
# package can be unpacked under any root.
file(RELATIVE_PATH portico_from_drop_in
  /${PORTICO_DROP_IN_DIR} /${CMAKE_INSTALL_LIBDIR}/libportico.so)
set(portico_drop_in_links ${CMAKE_CURRENT_BINARY_DIR}/drop-in-links)
file(MAKE_DIRECTORY ${portico_drop_in_links})
foreach(name IN LISTS PORTICO_DROP_IN_NAMES)
  file(CREATE_LINK ${portico_from_drop_in} ${portico_drop_in_links}/${name} SYMBOLIC)
  install(FILES ${portico_drop_in_links}/${name}
    DESTINATION ${PORTICO_DROP_IN_DIR} COMPONENT portico)
endforeach()
# The same folder in the build tree, beside libportico.so, for the tests.
set(PORTICO_BUILD_DROP_IN_DIR ${CMAKE_CURRENT_BINARY_DIR}/drop-in)
foreach(name IN LISTS PORTICO_DROP_IN_NAMES)
  add_custom_command(TARGET portico POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PORTICO_BUILD_DROP_IN_DIR}
    COMMAND ${CMAKE_COMMAND} -E create_symlink ../libportico.so ${PORTICO_BUILD_DROP_IN_DIR}/${name}
    VERBATIM)
endforeach()
install(TARGETS halyard_link_stub
  LIBRARY DESTINATION ${PORTICO_STUB_DIR} COMPONENT portico)
# For the installed target only: the tests in the build tree link a stand-in.
target_link_options(portico INTERFACE
  "$<INSTALL_INTERFACE:LINKER:-rpath-link,$<INSTALL_PREFIX>/${PORTICO_STUB_DIR}>")
install(EXPORT porticoTargets
  NAMESPACE portico::
  DESTINATION ${PORTICO_CMAKE_DIR} COMPONENT portico)

write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/porticoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/porticoConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/porticoConfigVersion.cmake
  DESTINATION ${PORTICO_CMAKE_DIR} COMPONENT portico)

# portico.pc names the prefix it is installed under, so that pkg-config sees
# a system folder for what it is and prints the bare -lportico: it is written
# when the install runs, once `cmake --install --prefix` or CPack has fixed
# the prefix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(portico_pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  set(portico_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
set(portico_pc ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/portico.pc)
install(CODE "
  set(PORTICO_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(PORTICO_PC_LIBDIR [[${portico_pc_libdir}]])
  set(PORTICO_PC_STUBDIR [[\${libdir}/portico/stubs]])
  set(PROJECT_VERSION ${PROJECT_VERSION})
  configure_file([[${CMAKE_CURRENT_LIST_DIR}/portico.pc.in]] [[${portico_pc}]] @ONLY)
  " COMPONENT portico)
install(FILES ${portico_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT portico)
