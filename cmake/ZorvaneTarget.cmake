# Warnings are set per target, never globally, so that third-party code is left alone.
function(zorvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
endfunction()
