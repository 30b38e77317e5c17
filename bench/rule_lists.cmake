ov_add_bench(rule_lists_bench rule_lists_bench.cpp)
target_link_libraries(rule_lists_bench PRIVATE App service_standin Qt6::Widgets)
