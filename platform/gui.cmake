# GUI services, the hand-over to the GUI thread and MessageBoxA, on Qt 6 Widgets.
target_sources(platform PRIVATE gui.cpp message_box.cpp)
target_link_libraries(platform PRIVATE Qt6::Widgets)
