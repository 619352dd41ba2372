# The application shell: library `app` (start-up, main window, handlers) and the executable.
add_library(app STATIC program.cpp main_window.cpp list_copy.cpp)
target_include_directories(app PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(app PUBLIC search web platform text Qt6::Widgets)
zorvane_warnings(app)
# DEFAULT_ICON: the program icon at 48, 32 and 16 pixels, as :/zorvane/icons/zorvane-N.png.
qt_add_resources(app zorvane_icons PREFIX /zorvane
                 FILES icons/zorvane-48.png icons/zorvane-32.png icons/zorvane-16.png)

qt_add_executable(zorvane main.cpp)
target_link_libraries(zorvane PRIVATE app)
zorvane_warnings(zorvane)

# Installed the desktop way: the program, its launcher, its icons (hicolor) and its metainfo.
include(GNUInstallDirs)
install(TARGETS zorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES com.kelvaro.zorvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES com.kelvaro.zorvane.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48)
  install(FILES icons/zorvane-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME com.kelvaro.zorvane.png)
endforeach()
