ov_add_bench(ovsingbox_bench ovsingbox_bench.cpp)
target_link_libraries(ovsingbox_bench PRIVATE App core_standin service_standin Qt6::Widgets)
