# cmake -DBUILD_DIR=... -DWORK_DIR=... -DLIBDIR=... -DVERSION=... -DCONSUMER_DIR=...
#       -DHALYARD_DIR=... -DGENERATOR=... -DC_COMPILER=... -P install_test.cmake
# Installs libportico.so to a fresh prefix, checks what pkg-config and
# find_package see, and builds the consumer against the installed files alone
# twice, through find_package(portico 1.0) and through pkg-config; each must
# run against the recording stand-in in HALYARD_DIR, and must not start
# without it (the installed link stub is for the linker only).
cmake_minimum_required(VERSION 3.25)
set(prefix ${WORK_DIR}/prefix)
set(libdir ${prefix}/${LIBDIR})
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component portico
  COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(expected libportico.so portico/stubs/libhalyard.so pkgconfig/portico.pc
                 cmake/portico/porticoConfig.cmake cmake/portico/porticoConfigVersion.cmake)
  if(NOT "${LIBDIR}/${expected}" IN_LIST installed)
    message(FATAL_ERROR "not installed: ${LIBDIR}/${expected} (installed: ${installed})")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(file MATCHES "halyard" AND NOT file STREQUAL "${LIBDIR}/portico/stubs/libhalyard.so")
    message(FATAL_ERROR "a runtime library other than the link stub was installed: ${file}")
  endif()
endforeach()

# pkg_config(<output var> <arguments...>): pkg-config's output, with the
# installed portico.pc on its path and any further environment settings
# before "--".
function(pkg_config out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ENV")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${libdir}/pkgconfig ${arg_ENV}
            pkg-config ${arg_UNPARSED_ARGUMENTS}
    OUTPUT_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

pkg_config(modversion --modversion portico)
pkg_config(cflags --cflags portico)
pkg_config(libs --libs portico)
# As if the prefix were a system folder (/usr): no -L.
pkg_config(system_libs --libs portico ENV PKG_CONFIG_SYSTEM_LIBRARY_PATH=${libdir})
set(rpath_link "-Wl,-rpath-link,${libdir}/portico/stubs")
foreach(check
    "modversion|${VERSION}"
    "cflags|"
    "libs|-L${libdir} -lportico ${rpath_link}"
    "system_libs|-lportico ${rpath_link}")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 what)
  list(LENGTH check fields)
  set(want "")
  if(fields GREATER 1)
    list(GET check 1 want)
  endif()
  if(NOT "${${what}}" STREQUAL "${want}")
    message(FATAL_ERROR "pkg-config ${what}: '${${what}}', not '${want}'")
  endif()
endforeach()
file(STRINGS ${libdir}/pkgconfig/portico.pc prefix_line REGEX "^prefix=")
if(NOT prefix_line STREQUAL "prefix=${prefix}")
  message(FATAL_ERROR "portico.pc does not name its prefix ${prefix}: ${prefix_line}")
endif()

# configure_consumer(<build dir> <result var> <arguments...>)
function(configure_consumer build result_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${libdir}/pkgconfig
            ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} ${ARGN}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  set(${result_var} ${result} PARENT_SCOPE)
endfunction()

# The installed package is of major version 1: asking for 2.0 must fail.
configure_consumer(${WORK_DIR}/consumer-too-new result -DPORTICO_VERSION=2.0)
if(result EQUAL 0)
  message(FATAL_ERROR "find_package(portico 2.0) accepted the installed ${VERSION}")
endif()

# Whether the system itself provides a runtime library, which the consumer
# would then find without the stand-in.
find_program(ldconfig ldconfig PATHS /sbin /usr/sbin)
set(system_runtime FALSE)
if(ldconfig)
  execute_process(COMMAND ${ldconfig} -p OUTPUT_VARIABLE cache OUTPUT_QUIET ERROR_QUIET)
  if(cache MATCHES "libhalyard\\.so ")
    set(system_runtime TRUE)
    message(STATUS "the system provides libhalyard.so: not checking that the consumer needs one")
  endif()
endif()

foreach(via find_package pkg-config)
  set(build ${WORK_DIR}/consumer-${via})
  configure_consumer(${build} result -DPORTICO_VIA=${via})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer did not configure through ${via}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer did not link through ${via}:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir}:${HALYARD_DIR} ${build}/consumer
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer linked through ${via} did not reach the stand-in:\n${out}")
  endif()
  # Without a runtime library on the search path the dynamic linker finds
  # none: neither the consumer nor libportico.so leads it to the stub.
  if(system_runtime)
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${build}/consumer
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(result EQUAL 0 OR NOT out MATCHES "libhalyard\\.so: cannot open shared object file")
    message(FATAL_ERROR "the consumer linked through ${via} started without a runtime library:\n${out}")
  endif()
endforeach()
