# The window queries: X11 through libxcb, our own widgets through Qt where there is no X.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVANE_XCB REQUIRED IMPORTED_TARGET xcb)
target_sources(platform PRIVATE user32.cpp own_windows.cpp)
target_link_libraries(platform PRIVATE PkgConfig::ZORVANE_XCB Qt6::Widgets)
