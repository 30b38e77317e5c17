# The application as a user meets it, one fresh process per run, beside a bare window measured
# the same way: scripts/bench-road runs both and prints min/median/max.
add_executable(app_road_bench app_road_bench.cpp)
target_link_libraries(app_road_bench PRIVATE host_core App Qt6::Widgets)
ov_warnings(app_road_bench)
set_target_properties(app_road_bench PROPERTIES BUILD_RPATH "$ORIGIN")
add_dependencies(app_road_bench App host_resources bare_window_bench road_service)

# The service stand-in app_road_bench runs against, started before it in a process of its own.
add_executable(road_service road_service.cpp)
target_link_libraries(road_service PRIVATE service_standin)
ov_warnings(road_service)

# The reference: links Qt and nothing of ours.
add_executable(bare_window_bench bare_window_bench.cpp)
target_include_directories(bare_window_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bare_window_bench PRIVATE Qt6::Widgets)
ov_warnings(bare_window_bench)
