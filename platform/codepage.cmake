# Code pages on ICU; the simplified-Chinese table is made from Unihan at build time.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZORVANE_ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_file(ZORVANE_UNIHAN_VARIANTS NAMES Unihan_Variants.txt Unihan_Variants.txt.bz2
          PATHS /usr/share/unicode /usr/share/unicode-data NO_DEFAULT_PATH REQUIRED)

set(_table ${CMAKE_CURRENT_BINARY_DIR}/generated/simplified_table.inc)
add_custom_command(
  OUTPUT ${_table}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_simplified_table.py
          ${ZORVANE_UNIHAN_VARIANTS} ${_table}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/make_simplified_table.py ${ZORVANE_UNIHAN_VARIANTS}
  COMMENT "Making the simplified-Chinese table from Unihan"
  VERBATIM)
target_sources(platform PRIVATE codepage.cpp ${_table})
set_source_files_properties(codepage.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(platform PRIVATE PkgConfig::ZORVANE_ICU)
