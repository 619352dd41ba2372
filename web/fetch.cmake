target_sources(web PRIVATE fetch.cpp)
