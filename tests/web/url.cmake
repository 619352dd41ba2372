zorvane_test(url_parts_test SOURCES url_parts_test.cpp LIBS web LABELS web)
