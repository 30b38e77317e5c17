ov_add_bench(codec_bench codec_bench.cpp)
target_link_libraries(codec_bench PRIVATE engine)
