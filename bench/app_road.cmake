# The application as a user meets it, one fresh process per run, beside a bare window measured
# the same way: scripts/bench-road runs both and prints min/median/max.
# The executable links the host only, as Corvantis_VPN does; what drives the App once it is up is a
# library of its own, loaded then.
add_executable(app_road_bench app_road_bench.cpp)
target_link_libraries(app_road_bench PRIVATE host_core Qt6::Widgets ${CMAKE_DL_LIBS})
ov_warnings(app_road_bench)
set_target_properties(app_road_bench PROPERTIES BUILD_RPATH "$ORIGIN")
add_dependencies(app_road_bench App app_road_driver host_resources bare_window_bench road_service)

add_library(app_road_driver MODULE app_road_driver.cpp)
target_link_libraries(app_road_driver PRIVATE App Qt6::Widgets)
ov_warnings(app_road_driver)
set_target_properties(app_road_driver PROPERTIES BUILD_RPATH "$ORIGIN")

# The service stand-in app_road_bench runs against, started before it in a process of its own.
add_executable(road_service road_service.cpp)
target_include_directories(road_service PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(road_service PRIVATE service_standin QCoro6::Core)
ov_warnings(road_service)

# The reference: links Qt and nothing of ours.
add_executable(bare_window_bench bare_window_bench.cpp)
target_include_directories(bare_window_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bare_window_bench PRIVATE Qt6::Widgets)
ov_warnings(bare_window_bench)
