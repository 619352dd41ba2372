zorvane_test(shell_test SOURCES shell_test.cpp LIBS app LABELS threads)
set_tests_properties(shell_test PROPERTIES TIMEOUT 120)
