# cmake -DRUNTIME_DEF=... -DDRIVER_DEF=... -DLIST=... [-DCHECK=ON] -P not_supported_list.cmake
# Writes the list of not-supported entries to LIST, or with CHECK=ON fails
# when LIST differs from what the tables give.
include("${CMAKE_CURRENT_LIST_DIR}/portico_entries.cmake")
portico_not_supported_text(expected "${RUNTIME_DEF}" "${DRIVER_DEF}")
if(CHECK)
  file(READ "${LIST}" actual)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${LIST} is out of date with the entry tables; "
      "rebuild it with the target portico_not_supported_list")
  endif()
else()
  file(WRITE "${LIST}" "${expected}")
endif()
