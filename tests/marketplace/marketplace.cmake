zorvane_test(marketplace_test
  SOURCES marketplace_test.cpp
  LIBS marketplace text
  LABELS threads)
target_compile_definitions(marketplace_test PRIVATE
  ZORVANE_MARKETPLACE_COMMAND="$<TARGET_FILE:zorvane-marketplace>")
add_dependencies(marketplace_test zorvane-marketplace)
