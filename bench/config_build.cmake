ov_add_bench(config_build_bench config_build_bench.cpp)
target_link_libraries(config_build_bench PRIVATE App host_core service_standin Qt6::Widgets)
target_compile_definitions(config_build_bench PRIVATE OV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
