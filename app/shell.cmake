# The application shell: library `app` (start-up, main window, handlers) and the executable.
add_library(app STATIC program.cpp main_window.cpp)
target_include_directories(app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(app PUBLIC search web platform text Qt6::Widgets)
zorvane_warnings(app)
# DEFAULT_ICON: the program icon at 48, 32 and 16 pixels, as :/zorvane/icons/zorvane-N.png.
qt_add_resources(app zorvane_icons PREFIX /zorvane
                 FILES icons/zorvane-48.png icons/zorvane-32.png icons/zorvane-16.png)

qt_add_executable(zorvane main.cpp)
target_link_libraries(zorvane PRIVATE app)
zorvane_warnings(zorvane)
