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
    libexec/zorvane/zorvane-window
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

# The installed launcher finds the installed programs from its own place: a batch command line
# in error is explained by zorvane-batch (the launcher alone would say it cannot start it).
execute_process(COMMAND ${PREFIX}/bin/zorvane --batch list.txt
                RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
if(NOT result EQUAL 2 OR NOT error MATCHES "--out DIR are needed|see --help")
  message(FATAL_ERROR "the installed zorvane did not hand over to zorvane-batch: ${result} ${error}")
endif()
