zorvane_test(charset_test SOURCES charset_test.cpp LIBS web LABELS web)
