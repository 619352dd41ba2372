zorvane_test(shell_test SOURCES shell_test.cpp LIBS app LABELS threads)
set_tests_properties(shell_test PROPERTIES TIMEOUT 120)

# The real window under Xvfb with the xcb platform; its screenshot stays in the build tree.
add_executable(screenshot_test screenshot_test.cpp)
target_link_libraries(screenshot_test PRIVATE app GTest::gtest GTest::gtest_main)
target_compile_definitions(screenshot_test PRIVATE
  ZORVANE_SCREENSHOT_PATH="${CMAKE_CURRENT_BINARY_DIR}/main_window.png")
zorvane_warnings(screenshot_test)
add_test(NAME screenshot_test
         COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:screenshot_test>)
set_tests_properties(screenshot_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
                     RESOURCE_LOCK xvfb TIMEOUT 120)

# The launcher and the metainfo, as the desktop's own validators read them, and where the
# installation puts everything.
add_test(NAME desktop_file_test
         COMMAND desktop-file-validate ${PROJECT_SOURCE_DIR}/app/com.kelvaro.zorvane.desktop)
add_test(NAME metainfo_test
         COMMAND appstreamcli validate --no-net
                 ${PROJECT_SOURCE_DIR}/app/com.kelvaro.zorvane.metainfo.xml)
add_test(NAME install_layout_test
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                 -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install_root
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_install.cmake)
set_tests_properties(desktop_file_test PROPERTIES FAIL_REGULAR_EXPRESSION "error:|warning:")

find_package(Qt6 REQUIRED COMPONENTS Test)
zorvane_test(list_copy_test SOURCES list_copy_test.cpp LIBS app Qt6::Test)
