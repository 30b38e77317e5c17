ov_add_bench(conversion_bench conversion_bench.cpp)
target_link_libraries(conversion_bench PRIVATE host_core service_standin Qt6::Widgets Qt6::Qml)
