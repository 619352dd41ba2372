# The marketplace simulator: a library that the tests run in-process, and the command.
add_library(marketplace STATIC
  catalogue.cpp
  command_line.cpp
  page_markup.cpp
  server.cpp)
target_include_directories(marketplace PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(marketplace PUBLIC Threads::Threads)
zorvane_warnings(marketplace)

add_executable(zorvane-marketplace main.cpp)
target_link_libraries(zorvane-marketplace PRIVATE marketplace)
zorvane_warnings(zorvane-marketplace)
