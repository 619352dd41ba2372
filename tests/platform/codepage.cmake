zorvane_test(codepage_test SOURCES codepage_test.cpp LIBS platform LABELS platform)
