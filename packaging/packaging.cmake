# The Debian package (cpack -G DEB in the build folder), made of what the install rules of
# app/ and the documents below put in place. scripts/check-package builds it and runs lintian.
include(GNUInstallDirs)

# Debian keeps a package's changelog and manual pages gzip-compressed, at the highest level and
# without a name or time stamp in the header (so the package's bytes do not depend on when it
# was built).
set(ZORVANE_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
foreach(document changelog zorvane.1)
  add_custom_command(
    OUTPUT ${ZORVANE_PACKAGING_OUT}/${document}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZORVANE_PACKAGING_OUT}
    COMMAND gzip -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${document}
            > ${ZORVANE_PACKAGING_OUT}/${document}.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${document}
    VERBATIM)
endforeach()
add_custom_target(zorvane_documents ALL
                  DEPENDS ${ZORVANE_PACKAGING_OUT}/changelog.gz ${ZORVANE_PACKAGING_OUT}/zorvane.1.gz)
install(FILES packaging/copyright ${ZORVANE_PACKAGING_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zorvane)
install(FILES ${ZORVANE_PACKAGING_OUT}/zorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvaro")
set(CPACK_PACKAGE_CONTACT "Zorvane developers <dev@zorvane.invalid>")
set(CPACK_PACKAGE_HOMEPAGE_URL "http://www.kelvaro.com/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects the Wangwang ids of Taobao sellers for a keyword")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/description.txt)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works the libraries out of the binary: Qt 6 Widgets, ICU, xcb, simdjson and
# OpenSSL's libcrypto. What it cannot see is added here: libcurl (loaded by name on the first
# fetch, not linked), SQLite (loaded by name when a browser profile's cookies are first read),
# the Qt platform plugins (only a Recommends of Qt's GUI library, so an install without
# recommends could not open a window), a font with Chinese characters (without one every caption
# is boxes) and Qt's own translations of its standard buttons.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libcurl4, libsqlite3-0, libssl3, qt6-qpa-plugins, fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei, qt6-translations-l10n")
# libsecret is loaded by name only when a Chromium or Chrome profile's values need the desktop's
# keyring (--cookies-from-browser, 从浏览器读取…); without it that one way of logging in says so.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsecret-1-0")
set(CPACK_STRIP_FILES ON)
# Folders as Debian expects them whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
