# Installs the build into a scratch prefix and checks that every file of the program is where
# the desktop (and man, and Debian's documentation rules) look for it.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected
    bin/zorvane
    libexec/zorvane/zorvane-batch
    share/applications/com.kelvaro.zorvane.desktop
    share/metainfo/com.kelvaro.zorvane.metainfo.xml
    share/icons/hicolor/16x16/apps/com.kelvaro.zorvane.png
    share/icons/hicolor/32x32/apps/com.kelvaro.zorvane.png
    share/icons/hicolor/48x48/apps/com.kelvaro.zorvane.png
    share/doc/zorvane/copyright
    share/doc/zorvane/changelog.gz
    share/man/man1/zorvane.1.gz)
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
