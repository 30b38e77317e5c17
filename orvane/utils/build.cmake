# Preferences: QtConcurrent reads the store off the UI thread.
target_link_libraries(App PRIVATE Qt6::Concurrent)
