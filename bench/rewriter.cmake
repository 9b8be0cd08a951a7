add_executable(regprune_bench ${CMAKE_CURRENT_SOURCE_DIR}/rewriter_bench.cc)
target_link_libraries(regprune_bench PRIVATE regprune_core benchmark::benchmark regprune_portico_warnings)
# The lines of the CUDA-like text, shared with bench/porting_workload.py.
target_compile_definitions(regprune_bench PRIVATE
  REGPRUNE_BENCH_CUDA_LIKE_LINES="${CMAKE_CURRENT_SOURCE_DIR}/cuda_like_lines.txt")
