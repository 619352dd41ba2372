zorvane_test(search_address_test SOURCES search_address_test.cpp LIBS search Qt6::Widgets
             LABELS search)
