target_sources(search PRIVATE search_worker.cpp)
