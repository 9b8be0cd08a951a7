# cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DHALYARD_DIR=...
#       -DGENERATOR=... -DC_COMPILER=... -P install_test.cmake
# Installs libportico.so to a fresh prefix and builds and runs the consumer
# against it twice: through find_package(portico) and through pkg-config.
cmake_minimum_required(VERSION 3.25)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component portico
  COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
foreach(expected lib/libportico.so lib/pkgconfig/portico.pc lib/cmake/portico/porticoConfig.cmake)
  if(NOT expected IN_LIST installed)
    message(FATAL_ERROR "not installed: ${expected} (installed: ${installed})")
  endif()
endforeach()
foreach(file IN LISTS installed)
  if(file MATCHES "halyard")
    message(FATAL_ERROR "a stand-in runtime library was installed: ${file}")
  endif()
endforeach()

foreach(via find_package pkg-config)
  set(build ${WORK_DIR}/consumer-${via})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig
            ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${build} -G ${GENERATOR}
            -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
            -DPORTICO_VIA=${via} -DHALYARD_DIR=${HALYARD_DIR}
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib:${HALYARD_DIR} ${build}/consumer
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
