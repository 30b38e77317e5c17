ov_add_bench(utils_bench utils_bench.cpp)
target_link_libraries(utils_bench PRIVATE App)
