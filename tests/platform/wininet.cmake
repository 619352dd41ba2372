zorvane_test(wininet_test SOURCES wininet_test.cpp LIBS platform Threads::Threads LABELS "platform;threads")
