# The application's start as a process: the host's start-up with the App loaded, timed from the
# process's start to the first painted window and to the main window. scripts/bench-startup
# runs it against the service stand-in.
add_executable(startup_bench startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE host_core)
ov_warnings(startup_bench)
set_target_properties(startup_bench PROPERTIES BUILD_RPATH "$ORIGIN")
add_dependencies(startup_bench App host_resources)
