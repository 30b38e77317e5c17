ov_add_bench(tv_bench tv_bench.cpp)
target_link_libraries(tv_bench PRIVATE App Qt6::Widgets)
