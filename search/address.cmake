target_sources(search PRIVATE search_address.cpp)
