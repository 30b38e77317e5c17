ov_add_bench(home_bench home_bench.cpp)
target_link_libraries(home_bench PRIVATE App Qt6::Widgets)
