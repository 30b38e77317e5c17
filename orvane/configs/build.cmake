# The desktop's appearance is read from the desktop portal over D-Bus.
target_link_libraries(App PRIVATE Qt6::DBus)
