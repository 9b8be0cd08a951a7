# Benchmarks of libportico.so against the stand-in runtime whose counterparts
# do nothing (forwarding/tests/halyard, HALYARD_TRIVIAL).
add_executable(portico_bench ${CMAKE_CURRENT_LIST_DIR}/forwarding_bench.cc)
target_include_directories(portico_bench PRIVATE ${PORTICO_SOURCE_DIR}/tests)
target_link_libraries(portico_bench PRIVATE portico halyard_trivial benchmark::benchmark ${CMAKE_DL_LIBS}
  regprune_portico_warnings)
# Keeps libhalyard.so loaded for the whole run, so dlopen measures the
# library alone.
target_link_options(portico_bench PRIVATE -Wl,--no-as-needed)
target_compile_definitions(portico_bench PRIVATE PORTICO_LIBRARY="$<TARGET_FILE:portico>")
