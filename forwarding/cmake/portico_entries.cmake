# Reads the rows of an entry table (runtime_entries.def, driver_entries.def).
# Each row stands on a line of its own and starts with its kind, so a line
# match is enough; comment lines start with "/*" or " *".

# portico_read_entries(<def file> <names var> <not-supported var>)
# Sets <names var> to every exported name of the table, in table order, and
# <not-supported var> to the names that answer 801 themselves (UNSUPPORTED and
# UNBOUND rows).
function(portico_read_entries def_file names_var unsupported_var)
  file(STRINGS "${def_file}" rows REGEX "^[A-Z0-9_]+\\(")
  set(names "")
  set(unsupported "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([A-Z0-9_]+)\\(([A-Za-z0-9_]+)")
      message(FATAL_ERROR "${def_file}: unreadable row: ${row}")
    endif()
    list(APPEND names "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "UNSUPPORTED" OR CMAKE_MATCH_1 STREQUAL "UNBOUND")
      list(APPEND unsupported "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${names_var} "${names}" PARENT_SCOPE)
  set(${unsupported_var} "${unsupported}" PARENT_SCOPE)
endfunction()

# portico_not_supported_text(<out var> <runtime def> <driver def>)
# The text of NOT_SUPPORTED.txt.
function(portico_not_supported_text out_var runtime_def driver_def)
  set(text "# Entries of libportico.so that answer 801 (cudaErrorNotSupported,\n")
  string(APPEND text "# CUDA_ERROR_NOT_SUPPORTED) without calling the runtime library.\n")
  string(APPEND text "# Generated from runtime_entries.def and driver_entries.def by\n")
  string(APPEND text "# `cmake --build <build dir> --target portico_not_supported_list`.\n")
  foreach(half runtime driver)
    if(half STREQUAL "runtime")
      portico_read_entries("${runtime_def}" names unsupported)
    else()
      portico_read_entries("${driver_def}" names unsupported)
    endif()
    list(LENGTH unsupported count)
    string(APPEND text "\n# ${half} API, ${count} names\n")
    foreach(name IN LISTS unsupported)
      string(APPEND text "${name}\n")
    endforeach()
  endforeach()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
