zorvane_test(search_worker_test SOURCES search_worker_test.cpp
             LIBS app search marketplace Qt6::Widgets LABELS threads)
set_tests_properties(search_worker_test PROPERTIES TIMEOUT 300)
