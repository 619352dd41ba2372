add_executable(search_bench search_bench.cpp)
target_link_libraries(search_bench PRIVATE app search Qt6::Widgets)
zorvane_warnings(search_bench)
