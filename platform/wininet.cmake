find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVANE_CURL REQUIRED IMPORTED_TARGET libcurl)
target_sources(platform PRIVATE wininet.cpp)
target_link_libraries(platform PRIVATE PkgConfig::ZORVANE_CURL)
