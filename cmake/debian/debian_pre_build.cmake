# Run by CPack on the staged files before it makes the Debian package:
# compresses the man pages (other installs keep them plain), and states the
# package's dependencies from dpkg-shlibdeps. CPack's own dpkg-shlibdeps
# step would also add maintainer scripts that call ldconfig, where the
# package has a trigger instead.
set(root ${CPACK_TEMPORARY_DIRECTORY})

file(GLOB_RECURSE pages LIST_DIRECTORIES false
  ${root}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_REGPRUNE_PORTICO_MANDIR}/*)
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    execute_process(COMMAND ${CPACK_REGPRUNE_PORTICO_GZIP} -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()

if(NOT CPACK_REGPRUNE_PORTICO_DPKG_SHLIBDEPS)
  return()
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false ${root}/*)
set(objects "")
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK ${file})
    file(READ ${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND objects ${file})
    endif()
  endif()
endforeach()
# dpkg-shlibdeps wants to run where debian/control is.
set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(REMOVE_RECURSE ${work})
file(WRITE ${work}/debian/control "")
set(private_dirs "")
foreach(dir IN LISTS CPACK_REGPRUNE_PORTICO_PRIVATE_LIBRARY_DIRS)
  list(APPEND private_dirs -l${dir})
endforeach()
execute_process(
  COMMAND ${CPACK_REGPRUNE_PORTICO_DPKG_SHLIBDEPS} -O ${private_dirs} ${objects}
  WORKING_DIRECTORY ${work}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps failed:\n${errors}")
endif()
if(out MATCHES "shlibs:Depends=([^\n]*)")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
file(REMOVE_RECURSE ${work})
