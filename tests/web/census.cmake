# The same program under Xvfb (Qt's xcb platform, every client's windows) and offscreen (our
# own widgets only).
find_package(Qt6 REQUIRED COMPONENTS Test)
zorvane_test(census_test SOURCES census_test.cpp LIBS web Qt6::Widgets Qt6::Test
             LABELS "web;threads")
add_test(NAME census_xvfb_test
         COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:census_test>)
set_tests_properties(census_xvfb_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
                     RESOURCE_LOCK xvfb LABELS "web;threads;xvfb")
