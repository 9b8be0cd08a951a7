# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DGENERATOR=... -DSETTINGS=a|b|...
#       -DOUTPUT_DIR=... -P build_debian_package.cmake
# Configures BUILD_DIR from SOURCE_DIR for the prefix /usr, without tests or
# benchmarks, with the cache settings SETTINGS (-DNAME=VALUE, separated by
# "|"), builds it, and has CPack make the Debian package there; the .deb is
# copied into OUTPUT_DIR. The package test includes this file.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" settings "${SETTINGS}")

# step(<what> <command...>): runs the command, its output shown only when it
# fails.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed:\n${out}")
  endif()
endfunction()

message(STATUS "Configuring ${BUILD_DIR}")
step("configuring the package's build tree"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR} -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr
  -DREGPRUNE_PORTICO_BUILD_TESTS=OFF -DREGPRUNE_PORTICO_BUILD_BENCH=OFF
  -DREGPRUNE_PORTICO_SANITIZE=OFF -DREGPRUNE_PORTICO_FUZZ=OFF ${settings})
# CMAKE_BUILD_PARALLEL_LEVEL in the environment sets the number of jobs.
message(STATUS "Building ${BUILD_DIR}")
step("building the package's build tree" ${CMAKE_COMMAND} --build ${BUILD_DIR})
message(STATUS "Making the Debian package")
file(GLOB old_packages ${BUILD_DIR}/*.deb)
if(old_packages)
  file(REMOVE ${old_packages})
endif()
get_filename_component(cmake_bin_dir ${CMAKE_COMMAND} DIRECTORY)
step("cpack" ${CMAKE_COMMAND} -E chdir ${BUILD_DIR} ${cmake_bin_dir}/cpack -G DEB --config CPackConfig.cmake)
file(GLOB packages ${BUILD_DIR}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${BUILD_DIR}, found: ${packages}")
endif()
file(MAKE_DIRECTORY ${OUTPUT_DIR})
file(COPY ${packages} DESTINATION ${OUTPUT_DIR})
get_filename_component(package_file ${packages} NAME)
set(package ${OUTPUT_DIR}/${package_file})
message(STATUS "Made ${package}")
