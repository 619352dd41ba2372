zorvane_test(fetch_test SOURCES fetch_test.cpp LIBS web platform marketplace Qt6::Widgets Threads::Threads
             LABELS "web;threads")
