# The Debian package, made by `cpack` in the build folder (scripts/package.sh).

# `cpack` installs without building everything first: the package holds only
# the program, which the package command builds itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pixlovec RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixlovec)
set(CPACK_PACKAGE_VENDOR "The Pixlovec developers")
set(CPACK_PACKAGE_CONTACT "The Pixlovec developers <maintainers@pixlovec.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download a numbered series of images from the web")
set(CPACK_PACKAGE_DESCRIPTION "\
Pixlovec fetches every image of a numbered series (img001.jpg ... img120.jpg)
in turn and saves it under a name with a counter, showing the progress, a
listing of the saved images and a preview. The window is in Czech.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the linker does not see: Qt's platform and image plugins, its Czech
# translations, the fonts (libwmf draws metafile text with the URW ones), the
# certificates https is checked against, xdg-open for "open in the viewer", and
# Qt SQL's SQLite driver for the history of series. The same run-time
# packages are in scripts/deps.sh.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qt6-image-formats-plugins, libqt6svg6, qt6-translations-l10n, libqt6sql6-sqlite, fonts-liberation, fonts-dejavu-core, fonts-urw-base35, ca-certificates, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
