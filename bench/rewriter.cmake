add_executable(regprune_bench ${CMAKE_CURRENT_SOURCE_DIR}/rewriter_bench.cc)
target_link_libraries(regprune_bench PRIVATE regprune_core benchmark::benchmark)
