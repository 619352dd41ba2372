target_sources(web PRIVATE url_parts.cpp)
