add_executable(text_bench text_bench.cpp)
target_link_libraries(text_bench PRIVATE text benchmark::benchmark)
zorvane_warnings(text_bench)

add_executable(text_search_bench text_search_bench.cpp)
target_link_libraries(text_search_bench PRIVATE text marketplace)
zorvane_warnings(text_search_bench)
