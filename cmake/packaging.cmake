# The Debian package of the whole toolkit: `cmake --build build --target
# package` (or `cpack -G DEB` inside the build tree) builds
# regprune-portico_<version>_<arch>.deb from what `cmake --install` installs,
# under /usr. Included at the end of the top-level CMakeLists.txt, once every
# install rule is known.

# What the package holds, relative to its prefix; * matches within one path
# component. A new installed file joins this list, and the package test
# checks the package against it.
set(REGPRUNE_PORTICO_PACKAGE_FILES
  ${CMAKE_INSTALL_BINDIR}/regprune
  ${CMAKE_INSTALL_MANDIR}/man1/regprune.1
  ${CMAKE_INSTALL_BINDIR}/regprune-check
  ${CMAKE_INSTALL_MANDIR}/man1/regprune-check.1
  ${CMAKE_INSTALL_BINDIR}/portico-check
  ${CMAKE_INSTALL_MANDIR}/man1/portico-check.1
  ${CMAKE_INSTALL_LIBDIR}/libportico.so
  ${CMAKE_INSTALL_LIBDIR}/pkgconfig/portico.pc
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoConfig.cmake
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoConfigVersion.cmake
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoTargets.cmake
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoTargets-*.cmake
  ${CMAKE_INSTALL_DOCDIR}/README.md
  ${CMAKE_INSTALL_DOCDIR}/NOT_SUPPORTED.txt)

set(REGPRUNE_PORTICO_PACKAGE_MAINTAINER "regprune_portico maintainers <maintainers@regprune-portico.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
# Debian package names take no underscore.
set(CPACK_PACKAGE_NAME regprune-portico)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Rule-driven text rewriter and CUDA API forwarding library")
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "regprune rewrites a text file by the rules of a YAML rule file.
libportico.so exports the CUDA runtime and driver API entry points and hands
each call to the runtime library libhalyard.so, which this package does not
provide: it must be where the dynamic linker finds it.")
set(CPACK_PACKAGE_CONTACT "${REGPRUNE_PORTICO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package of every install component.
set(CPACK_DEB_COMPONENT_INSTALL OFF)

# The runtime dependencies come from dpkg-shlibdeps. libhalyard.so lies
# outside every Debian package: dpkg-shlibdeps is shown the library that
# libportico.so was linked against, so it finds the name, and it states no
# dependency for it, as its SONAME carries no version.
find_program(REGPRUNE_PORTICO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(REGPRUNE_PORTICO_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(REGPRUNE_PORTICO_HALYARD_LIBRARY)
    get_filename_component(halyard_dir ${REGPRUNE_PORTICO_HALYARD_LIBRARY} DIRECTORY)
  else()
    get_target_property(halyard_dir halyard_link_stub LIBRARY_OUTPUT_DIRECTORY)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${halyard_dir})
else()
  message(STATUS "dpkg-shlibdeps not found: the Debian package will state no dependencies")
endif()

include(CPack)

if(REGPRUNE_PORTICO_BUILD_TESTS)
  list(JOIN REGPRUNE_PORTICO_PACKAGE_FILES "\n" package_files)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package_files.txt CONTENT "${package_files}\n")
  find_program(REGPRUNE_PORTICO_DPKG_DEB dpkg-deb)
  if(REGPRUNE_PORTICO_DPKG_DEB AND REGPRUNE_PORTICO_DPKG_SHLIBDEPS)
    add_test(NAME regprune_portico_debian_package
      COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DDPKG_DEB=${REGPRUNE_PORTICO_DPKG_DEB}
              -DBUILD_DIR=${CMAKE_BINARY_DIR} -DWORK_DIR=${CMAKE_BINARY_DIR}/package-test
              -DFILES=${CMAKE_BINARY_DIR}/package_files.txt -DVERSION=${PROJECT_VERSION}
              -DPREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} -DBINDIR=${CMAKE_INSTALL_BINDIR}
              -P ${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)
  else()
    add_test(NAME regprune_portico_debian_package
      COMMAND sh -c "echo 'dpkg-deb or dpkg-shlibdeps not found: skipped'; exit 77")
    set_tests_properties(regprune_portico_debian_package PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  # Builds and installs everything again: not alongside the other tests.
  set_tests_properties(regprune_portico_debian_package PROPERTIES RUN_SERIAL ON)
endif()
