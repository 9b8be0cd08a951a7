# Benchmarks of libportico.so against the stand-in runtime whose counterparts
# do nothing (forwarding/testing, HALYARD_TRIVIAL).

# Hand-written thunks to hold the library's entries against.
add_library(portico_bench_reference SHARED ${CMAKE_CURRENT_LIST_DIR}/forwarding_reference.S)
target_link_libraries(portico_bench_reference PRIVATE halyard_trivial regprune_portico_warnings)
set_target_properties(portico_bench_reference PROPERTIES LINKER_LANGUAGE C)
target_link_options(portico_bench_reference PRIVATE -nostdlib -Wl,-z,lazy)

add_executable(portico_bench ${CMAKE_CURRENT_LIST_DIR}/forwarding_bench.cc)
target_link_libraries(portico_bench PRIVATE portico portico_bench_reference halyard_trivial
  benchmark::benchmark ${CMAKE_DL_LIBS} regprune_portico_warnings)
# Keeps libhalyard.so loaded for the whole run, so dlopen measures the
# library alone.
target_link_options(portico_bench PRIVATE -Wl,--no-as-needed)
target_compile_definitions(portico_bench PRIVATE PORTICO_LIBRARY="$<TARGET_FILE:portico>")
