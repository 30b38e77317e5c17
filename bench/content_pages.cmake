ov_add_bench(content_pages_bench content_pages_bench.cpp)
target_link_libraries(content_pages_bench PRIVATE App Qt6::Widgets)
