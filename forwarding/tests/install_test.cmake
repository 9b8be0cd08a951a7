# cmake -DBUILD_DIR=... -DWORK_DIR=... -DLIBDIR=... -DVERSION=... -DCONSUMER_DIR=...
#       -DHALYARD_DIR=... -DGENERATOR=... -DC_COMPILER=... -P install_test.cmake
# Installs libportico.so to a fresh prefix, checks that pkg-config and
# find_package see its version, and builds and runs the consumer against it
# twice: through find_package(portico 1.0) and through pkg-config.
cmake_minimum_required(VERSION 3.25)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component portico
  COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(expected libportico.so pkgconfig/portico.pc cmake/portico/porticoConfig.cmake
                 cmake/portico/porticoConfigVersion.cmake)
  if(NOT "${LIBDIR}/${expected}" IN_LIST installed)
    message(FATAL_ERROR "not installed: ${LIBDIR}/${expected} (installed: ${installed})")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(file MATCHES "halyard")
    message(FATAL_ERROR "a stand-in runtime library was installed: ${file}")
  endif()
endforeach()

set(pkg_config_path PKG_CONFIG_PATH=${prefix}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${pkg_config_path} pkg-config --modversion portico
  OUTPUT_VARIABLE modversion OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config --modversion portico gives '${modversion}', not ${VERSION}")
endif()

# configure_consumer(<build dir> <result var> <arguments...>)
function(configure_consumer build result_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ${pkg_config_path}
            ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
            -DHALYARD_DIR=${HALYARD_DIR} ${ARGN}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  set(${result_var} ${result} PARENT_SCOPE)
endfunction()

# The installed package is of major version 1: asking for 2.0 must fail.
configure_consumer(${WORK_DIR}/consumer-too-new result -DPORTICO_VERSION=2.0)
if(result EQUAL 0)
  message(FATAL_ERROR "find_package(portico 2.0) accepted the installed ${VERSION}")
endif()

foreach(via find_package pkg-config)
  set(build ${WORK_DIR}/consumer-${via})
  configure_consumer(${build} result -DPORTICO_VIA=${via})
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer did not configure through ${via}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/${LIBDIR}:${HALYARD_DIR} ${build}/consumer
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
