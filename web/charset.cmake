target_sources(web PRIVATE charset.cpp)
