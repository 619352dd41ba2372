# The real binary and the simulator as processes under Xvfb, driven with xdotool.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVANE_TEST_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(send_close send_close.cpp)
target_link_libraries(send_close PRIVATE PkgConfig::ZORVANE_TEST_XCB)
zorvane_warnings(send_close)
add_test(NAME e2e_test
         COMMAND xvfb-run -a -s "-screen 0 1024x768x24"
                 ${CMAKE_CURRENT_SOURCE_DIR}/e2e_test.sh $<TARGET_FILE:zorvane>
                 $<TARGET_FILE:zorvane-marketplace> $<TARGET_FILE:send_close>
                 ${CMAKE_BINARY_DIR}/screenshots)
set_tests_properties(e2e_test PROPERTIES RESOURCE_LOCK xvfb TIMEOUT 120 LABELS "xvfb")
