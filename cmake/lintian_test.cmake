# cmake -DLINTIAN=... -DWORK_DIR=... -P lintian_test.cmake
# Runs lintian on the Debian package that the package test made in WORK_DIR:
# no error and no warning may remain that the package's overrides file does
# not explain.
cmake_minimum_required(VERSION 3.25)
file(GLOB packages ${WORK_DIR}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected the package test's one .deb in ${WORK_DIR}, found: ${packages}")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info ${packages}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings (exit status ${result})")
endif()
