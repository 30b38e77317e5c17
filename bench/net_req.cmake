ov_add_bench(net_req_bench net_req_bench.cpp)
target_link_libraries(net_req_bench PRIVATE App host_core service_standin Qt6::Widgets)
