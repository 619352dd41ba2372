# The Debian package (cpack -G DEB in the build folder), made of what the install rules of
# app/ put in place.
set(CPACK_PACKAGE_NAME zorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvaro")
set(CPACK_PACKAGE_CONTACT "Zorvane developers <dev@zorvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Collects the Wangwang ids of Taobao sellers for a product keyword")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# dpkg-shlibdeps works the dependencies out of the binary: Qt 6 Widgets, libcurl, ICU, xcb.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
