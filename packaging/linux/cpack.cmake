# The Debian package, built by CPack from the install rules above:
#   cpack --config <build>/CPackConfig.cmake -G DEB
set(CPACK_PACKAGE_NAME plenora)
set(CPACK_PACKAGE_VENDOR Plenora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_CONTACT "${PLENORA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${PLENORA_SERVICE_DOMAIN}/")
# Summary, then the extended description: what this package is.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop app for the Plenora web service")
set(CPACK_PACKAGE_DESCRIPTION "Plenora puts the Plenora web service in a window of its own, with the
browser engine of WebKitGTK. Mail and telephone links open in the usual
programs, pop-ups of the service open as app windows, downloads never
replace an existing file, windows come back where they were, and a second
start brings the running window to the front.")
# Depends from the binaries, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# Spell checking and location work only with these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-us | hunspell-dictionary, geoclue-2.0")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
