# cmake <the settings of build_debian_package.cmake> -DBUILD_SCRIPT=...
#       -DDPKG_DEB=... -DVERSION=... -DMAINTAINER=... -DHOMEPAGE=...
#       -P package_test.cmake
# Makes the Debian package with BUILD_SCRIPT into OUTPUT_DIR, unpacks it into
# a scratch root and checks its fields, its control files, and that it holds
# exactly the files of the package tree's package_files.txt (one a line,
# relative to /usr; * matches within a path component), stripped.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUTPUT_DIR})
include(${BUILD_SCRIPT})
set(prefix /usr)
set(root ${OUTPUT_DIR}/root)
set(control ${OUTPUT_DIR}/control)

# package_field(<name> <out var>): the value of a control field.
function(package_field name out_var)
  execute_process(COMMAND ${DPKG_DEB} --field ${package} ${name}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

package_field(Package name)
package_field(Version version)
package_field(Depends depends)
package_field(Recommends recommends)
package_field(Maintainer maintainer)
package_field(Homepage homepage)
if(NOT name STREQUAL "regprune-portico" OR NOT version STREQUAL VERSION)
  message(FATAL_ERROR "the package is ${name} ${version}, not regprune-portico ${VERSION}")
endif()
if(NOT maintainer STREQUAL MAINTAINER OR NOT homepage STREQUAL HOMEPAGE)
  message(FATAL_ERROR "Maintainer '${maintainer}', Homepage '${homepage}': "
                      "not the settings '${MAINTAINER}', '${HOMEPAGE}'")
endif()
# The C library at least; never the runtime library, which no package provides.
if(NOT depends MATCHES "(^|, )libc6( |,|$)" OR depends MATCHES "halyard")
  message(FATAL_ERROR "unexpected Depends: ${depends}")
endif()
if(NOT recommends STREQUAL "git")
  message(FATAL_ERROR "Recommends: '${recommends}', not git")
endif()

# ldconfig runs from a trigger: no maintainer scripts.
execute_process(COMMAND ${DPKG_DEB} --control ${package} ${control} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB control_files RELATIVE ${control} ${control}/*)
list(SORT control_files)
if(NOT control_files STREQUAL "control;md5sums;triggers")
  message(FATAL_ERROR "control files: ${control_files}, not control, md5sums and triggers")
endif()
file(STRINGS ${control}/triggers triggers)
if(NOT triggers STREQUAL "activate-noawait ldconfig")
  message(FATAL_ERROR "triggers: ${triggers}")
endif()

execute_process(COMMAND ${DPKG_DEB} -x ${package} ${root} COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE unpacked LIST_DIRECTORIES false RELATIVE ${root}${prefix} ${root}/*)

file(STRINGS ${BUILD_DIR}/package_files.txt expected)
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
  if(pattern MATCHES "changelog\\.gz$")
    set(changelog ${root}${prefix}/${pattern})
  endif()
endforeach()
if(unmatched)
  message(FATAL_ERROR "in the package but not in the list: ${unmatched}")
endif()

# No symbol table or debug information in a program or library.
foreach(file IN LISTS unpacked)
  file(READ ${root}${prefix}/${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND readelf -W -S ${root}${prefix}/${file}
      OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
    if(sections MATCHES "\\.(symtab|debug_[a-z]+)")
      message(FATAL_ERROR "${file} is not stripped: it has ${CMAKE_MATCH_0}")
    endif()
  endif()
endforeach()

# The changelog's latest entry is of this version.
execute_process(COMMAND gzip -dc ${changelog} OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
if(NOT entries MATCHES "^regprune-portico \\(([^)]*)\\)" OR NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the changelog's latest entry is not of ${VERSION}:\n${entries}")
endif()

# The packaged program is the program.
execute_process(COMMAND ${root}${prefix}/bin/regprune
  RESULT_VARIABLE result ERROR_VARIABLE usage OUTPUT_QUIET)
if(NOT result EQUAL 2 OR NOT usage MATCHES "^usage: regprune")
  message(FATAL_ERROR "the packaged regprune answered ${result}: ${usage}")
endif()
