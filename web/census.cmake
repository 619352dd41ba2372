target_sources(web PRIVATE census.cpp reminder_box.cpp)
