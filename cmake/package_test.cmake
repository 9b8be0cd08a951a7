# cmake -DCPACK=... -DDPKG_DEB=... -DBUILD_DIR=... -DWORK_DIR=... -DFILES=...
#       -DVERSION=... -DPREFIX=... -DBINDIR=... -P package_test.cmake
# Builds the Debian package of BUILD_DIR into WORK_DIR, unpacks it into a
# scratch root and checks its fields and that it holds exactly the files
# listed in FILES (one a line, relative to PREFIX; * matches within a path
# component).
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
set(root ${WORK_DIR}/root)

execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
  OUTPUT_VARIABLE cpack_output ERROR_VARIABLE cpack_output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${cpack_output}")
endif()
file(GLOB packages ${WORK_DIR}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${packages}")
endif()

# dpkg-deb field <name>: the value of a control field.
function(package_field name out_var)
  execute_process(COMMAND ${DPKG_DEB} --field ${packages} ${name}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

package_field(Package name)
package_field(Version version)
package_field(Depends depends)
if(NOT name STREQUAL "regprune-portico" OR NOT version STREQUAL VERSION)
  message(FATAL_ERROR "the package is ${name} ${version}, not regprune-portico ${VERSION}")
endif()
# The C library at least; never the runtime library, which no package provides.
if(NOT depends MATCHES "(^|, )libc6( |,|$)" OR depends MATCHES "halyard")
  message(FATAL_ERROR "unexpected Depends: ${depends}")
endif()

execute_process(COMMAND ${DPKG_DEB} -x ${packages} ${root} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE unpacked LIST_DIRECTORIES false RELATIVE ${root}${PREFIX} ${root}/*)

file(STRINGS ${FILES} expected)
set(unmatched ${unpacked})
foreach(pattern IN LISTS expected)
  string(REGEX REPLACE "([.+?^$()])" "\\\\\\1" regex "${pattern}")
  string(REPLACE "*" "[^/]*" regex "${regex}")
  set(matched FALSE)
  foreach(file IN LISTS unpacked)
    if(file MATCHES "^${regex}$")
      set(matched TRUE)
      list(REMOVE_ITEM unmatched ${file})
    endif()
  endforeach()
  if(NOT matched)
    message(FATAL_ERROR "not in the package: ${pattern} (it holds: ${unpacked})")
  endif()
endforeach()
if(unmatched)
  message(FATAL_ERROR "in the package but not in the list: ${unmatched}")
endif()

# The packaged program is the program.
execute_process(COMMAND ${root}${PREFIX}/${BINDIR}/regprune
  RESULT_VARIABLE result ERROR_VARIABLE usage OUTPUT_QUIET)
if(NOT result EQUAL 2 OR NOT usage MATCHES "^usage: regprune")
  message(FATAL_ERROR "the packaged regprune answered ${result}: ${usage}")
endif()
