# The same program under Xvfb (Qt's xcb platform, every client's windows) and offscreen (our
# own widgets only).
find_package(Qt6 REQUIRED COMPONENTS Test)
zorvane_test(user32_test SOURCES user32_test.cpp LIBS platform Qt6::Widgets Qt6::Test
             LABELS "platform;threads")
add_test(NAME user32_xvfb_test
         COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:user32_test>)
set_tests_properties(user32_xvfb_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
                     RESOURCE_LOCK xvfb LABELS "platform;threads;xvfb")
