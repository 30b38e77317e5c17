ov_add_bench(l10n_bench l10n_bench.cpp)
target_link_libraries(l10n_bench PRIVATE App)
