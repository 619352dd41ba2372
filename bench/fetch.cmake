# 网页_访问 against a plain libcurl transfer; the baseline links libcurl itself.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVANE_BENCH_CURL REQUIRED IMPORTED_TARGET libcurl)
add_executable(fetch_bench fetch_bench.cpp)
target_link_libraries(fetch_bench PRIVATE web platform PkgConfig::ZORVANE_BENCH_CURL)
zorvane_warnings(fetch_bench)
