# The Debian package of the whole toolkit: `cmake --build build --target deb`
# builds build/regprune-portico_<version>_<arch>.deb. It configures a build
# tree of its own, build/deb-build, for the prefix /usr without tests or
# benchmarks, builds it and runs CPack there (build_debian_package.cmake).
# Included at the end of the top-level CMakeLists.txt, once every install
# rule is known.

set(REGPRUNE_PORTICO_PACKAGE_MAINTAINER
  "regprune-portico maintainers <maintainers@regprune-portico.example.org>"
  CACHE STRING "The Maintainer field of the Debian package (also the changelog's author)")
set(REGPRUNE_PORTICO_PACKAGE_HOMEPAGE "https://regprune-portico.example.org/"
  CACHE STRING "The Homepage field of the Debian package")

set(debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)
set(package_name regprune-portico)
# Named after the package (the top-level CMakeLists.txt sets the default).
set(package_docdir ${CMAKE_INSTALL_DOCDIR})

# What the package holds, relative to its prefix; * matches within one path
# component. A new installed file joins this list, and the package test
# checks the package against it. The man pages are compressed while the
# package is made (debian_pre_build.cmake).
set(REGPRUNE_PORTICO_PACKAGE_FILES
  ${CMAKE_INSTALL_BINDIR}/regprune
  ${CMAKE_INSTALL_MANDIR}/man1/regprune.1.gz
  ${CMAKE_INSTALL_BINDIR}/regprune-check
  ${CMAKE_INSTALL_MANDIR}/man1/regprune-check.1.gz
  ${CMAKE_INSTALL_BINDIR}/portico-check
  ${CMAKE_INSTALL_MANDIR}/man1/portico-check.1.gz
  ${CMAKE_INSTALL_LIBDIR}/libportico.so
  ${CMAKE_INSTALL_LIBDIR}/portico/drop-in/libcuda.so.1
  ${CMAKE_INSTALL_LIBDIR}/portico/drop-in/libcudart.so.12
  ${CMAKE_INSTALL_LIBDIR}/portico/stubs/libhalyard.so
  ${CMAKE_INSTALL_LIBDIR}/pkgconfig/portico.pc
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoConfig.cmake
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoConfigVersion.cmake
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoTargets.cmake
  ${CMAKE_INSTALL_LIBDIR}/cmake/portico/porticoTargets-*.cmake
  ${package_docdir}/README.md
  ${package_docdir}/docs/design.md
  ${package_docdir}/docs/libportico.md
  ${package_docdir}/docs/performance.md
  ${package_docdir}/docs/testing.md
  ${package_docdir}/NOT_SUPPORTED.txt
  ${package_docdir}/copyright
  ${package_docdir}/changelog.gz
  ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides/${package_name})
list(JOIN REGPRUNE_PORTICO_PACKAGE_FILES "\n" package_files)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package_files.txt CONTENT "${package_files}\n")

# The Debian documents: a changelog entry is written by hand for each
# version (the package test checks the latest against the project's), and
# gzip -n keeps the compressed file free of a timestamp, so that rebuilding
# gives the same bytes.
configure_file(${debian_dir}/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${debian_dir}/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
find_program(REGPRUNE_PORTICO_GZIP gzip)
if(REGPRUNE_PORTICO_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${REGPRUNE_PORTICO_GZIP} -9nf -k ${CMAKE_BINARY_DIR}/debian/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    COMMENT "Compressing the Debian changelog")
  add_custom_target(regprune_portico_debian_changelog ALL
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${package_docdir})
endif()
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${package_docdir})
install(FILES ${debian_dir}/lintian-overrides RENAME ${package_name}
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)

set(CPACK_GENERATOR DEB)
# Debian package names take no underscore.
set(CPACK_PACKAGE_NAME ${package_name})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Rule-driven text rewriter and CUDA API forwarding library")
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "regprune rewrites a text file by the rules of a YAML rule file.
libportico.so exports the CUDA runtime and driver API entry points and hands
each call to the runtime library libhalyard.so, which this package does not
provide: it must be where the dynamic linker finds it. A link stub of it,
outside the dynamic linker's search path, lets applications link against
libportico.so without it. libportico.so is also installed as libcuda.so.1
and libcudart.so.12 in a drop-in folder of its own, for LD_LIBRARY_PATH.")
set(CPACK_PACKAGE_CONTACT "${REGPRUNE_PORTICO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${REGPRUNE_PORTICO_PACKAGE_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One package of every install component.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
# The debug information stays in the build tree.
set(CPACK_STRIP_FILES ON)
# dpkg runs ldconfig once for all packages that installed libraries.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${debian_dir}/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# regprune-check asks git which files of a work tree it would take; without
# git it walks every file, so git is recommended, not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS git)

# The runtime dependencies come from dpkg-shlibdeps, run by
# debian_pre_build.cmake rather than by CPack, which would add maintainer
# scripts that call ldconfig in place of the trigger. libhalyard.so lies
# outside every Debian package: dpkg-shlibdeps is shown the library that
# libportico.so was linked against, so it finds the name, and it states no
# dependency for it, as its SONAME carries no version.
find_program(REGPRUNE_PORTICO_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(REGPRUNE_PORTICO_HALYARD_LIBRARY)
  get_filename_component(halyard_dir ${REGPRUNE_PORTICO_HALYARD_LIBRARY} DIRECTORY)
else()
  get_target_property(halyard_dir halyard_link_stub LIBRARY_OUTPUT_DIRECTORY)
endif()
set(CPACK_REGPRUNE_PORTICO_DPKG_SHLIBDEPS "${REGPRUNE_PORTICO_DPKG_SHLIBDEPS}")
set(CPACK_REGPRUNE_PORTICO_PRIVATE_LIBRARY_DIRS ${halyard_dir})
set(CPACK_REGPRUNE_PORTICO_GZIP "${REGPRUNE_PORTICO_GZIP}")
set(CPACK_REGPRUNE_PORTICO_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${debian_dir}/debian_pre_build.cmake)
if(NOT REGPRUNE_PORTICO_DPKG_SHLIBDEPS)
  message(STATUS "dpkg-shlibdeps not found: the Debian package will state no dependencies")
endif()

# Only a tree without tests or benchmarks is packaged, so that making the
# package builds neither: the deb target configures one.
if(NOT REGPRUNE_PORTICO_BUILD_TESTS AND NOT REGPRUNE_PORTICO_BUILD_BENCH)
  include(CPack)
endif()

set(package_script ${debian_dir}/build_debian_package.cmake)
# What the package's own build tree is configured with from this one.
set(package_settings
  -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
  -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
  -DREGPRUNE_PORTICO_STATIC_PROGRAMS=${REGPRUNE_PORTICO_STATIC_PROGRAMS}
  -DREGPRUNE_PORTICO_HALYARD_LIBRARY=${REGPRUNE_PORTICO_HALYARD_LIBRARY}
  -DREGPRUNE_PORTICO_PACKAGE_MAINTAINER=${REGPRUNE_PORTICO_PACKAGE_MAINTAINER}
  -DREGPRUNE_PORTICO_PACKAGE_HOMEPAGE=${REGPRUNE_PORTICO_PACKAGE_HOMEPAGE})
list(JOIN package_settings "|" package_settings)
set(package_command ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
  -DBUILD_DIR=${CMAKE_BINARY_DIR}/deb-build -DGENERATOR=${CMAKE_GENERATOR}
  "-DSETTINGS=${package_settings}")
add_custom_target(deb
  COMMAND ${package_command} -DOUTPUT_DIR=${CMAKE_BINARY_DIR} -P ${package_script}
  USES_TERMINAL VERBATIM)

# skipped_test(<name> <reason>): a test that only says why it cannot run.
function(skipped_test name reason)
  add_test(NAME ${name} COMMAND sh -c "echo '${reason}: skipped'; exit 77")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

if(REGPRUNE_PORTICO_BUILD_TESTS)
  find_program(REGPRUNE_PORTICO_DPKG_DEB dpkg-deb)
  find_program(REGPRUNE_PORTICO_LINTIAN lintian)
  set(package_dir ${CMAKE_BINARY_DIR}/package-test)
  if(REGPRUNE_PORTICO_SANITIZE OR REGPRUNE_PORTICO_SANITIZE_THREAD OR REGPRUNE_PORTICO_FUZZ)
    # The package's own tree is a plain build whatever this one is: the plain
    # build's test already makes and checks it.
    skipped_test(regprune_portico_debian_package "checked in the plain build")
    skipped_test(regprune_portico_debian_package_lintian "checked in the plain build")
  elseif(REGPRUNE_PORTICO_DPKG_DEB AND REGPRUNE_PORTICO_DPKG_SHLIBDEPS AND REGPRUNE_PORTICO_GZIP)
    # Makes the package as the deb target does, into package-test/.
    add_test(NAME regprune_portico_debian_package
      COMMAND ${package_command} -DOUTPUT_DIR=${package_dir} -DBUILD_SCRIPT=${package_script}
              -DDPKG_DEB=${REGPRUNE_PORTICO_DPKG_DEB} -DVERSION=${PROJECT_VERSION}
              -DMAINTAINER=${REGPRUNE_PORTICO_PACKAGE_MAINTAINER}
              -DHOMEPAGE=${REGPRUNE_PORTICO_PACKAGE_HOMEPAGE}
              -P ${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)
    # Builds the whole toolkit again: not alongside the other tests.
    set_tests_properties(regprune_portico_debian_package PROPERTIES
      RUN_SERIAL ON FIXTURES_SETUP regprune_portico_debian_package)
    if(REGPRUNE_PORTICO_LINTIAN)
      add_test(NAME regprune_portico_debian_package_lintian
        COMMAND ${CMAKE_COMMAND} -DLINTIAN=${REGPRUNE_PORTICO_LINTIAN} -DWORK_DIR=${package_dir}
                -P ${CMAKE_CURRENT_LIST_DIR}/lintian_test.cmake)
      set_tests_properties(regprune_portico_debian_package_lintian PROPERTIES
        FIXTURES_REQUIRED regprune_portico_debian_package)
    else()
      skipped_test(regprune_portico_debian_package_lintian
        "lintian not found (apt-get install lintian)")
    endif()
  else()
    skipped_test(regprune_portico_debian_package "dpkg-deb, dpkg-shlibdeps or gzip not found")
    skipped_test(regprune_portico_debian_package_lintian "no Debian package to check")
  endif()
endif()
