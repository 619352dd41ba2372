zorvane_test(gui_test SOURCES gui_test.cpp LIBS platform Qt6::Widgets LABELS threads)
set_tests_properties(gui_test PROPERTIES TIMEOUT 120)
