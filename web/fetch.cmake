# The fetch routine shows its refusal through the reminder box: built once that is here.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/census.cmake)
  target_sources(web PRIVATE fetch.cpp)
endif()
