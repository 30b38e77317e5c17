ov_add_bench(latency_bench latency_bench.cpp)
target_link_libraries(latency_bench PRIVATE App core_standin service_standin Qt6::Widgets)
