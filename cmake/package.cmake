# The Debian package, made by `cpack` in the build folder (scripts/package.sh).

# `cpack` installs without building everything first: the package holds only
# the program, which the package command builds itself.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pixlovec RENAME copyright)

# The package's revision of this version; its changelog's first entry must name both.
set(PIXLOVEC_DEB_RELEASE 1)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog.Debian pixlovec_changelog_top LIMIT_COUNT 1)
if(NOT pixlovec_changelog_top MATCHES "^pixlovec \\(${PROJECT_VERSION}-${PIXLOVEC_DEB_RELEASE}\\) ")
  message(FATAL_ERROR "cmake/changelog.Debian does not begin with ${PROJECT_VERSION}-${PIXLOVEC_DEB_RELEASE}")
endif()

# The manual page and the changelog, compressed as Debian has them: at the
# highest level, without the name and time of the file (the same bytes each build).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(pixlovec_gz ${CMAKE_BINARY_DIR}/package)
add_custom_command(
  OUTPUT ${pixlovec_gz}/pixlovec.1.gz ${pixlovec_gz}/changelog.Debian.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${pixlovec_gz}
  COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/docs/pixlovec.1 > ${pixlovec_gz}/pixlovec.1.gz
  COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_CURRENT_LIST_DIR}/changelog.Debian > ${pixlovec_gz}/changelog.Debian.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/pixlovec.1 ${CMAKE_CURRENT_LIST_DIR}/changelog.Debian
  VERBATIM)
add_custom_target(pixlovec_package_docs ALL DEPENDS ${pixlovec_gz}/pixlovec.1.gz ${pixlovec_gz}/changelog.Debian.gz)
# The package command builds only the program, so the program brings these along.
add_dependencies(pixlovec pixlovec_package_docs)
install(FILES ${pixlovec_gz}/pixlovec.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pixlovec_gz}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pixlovec)
# What dh_strip also removes: the compiler's notes, which a package does not need.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pixlovec\"
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}/pixlovec/pixlovec-window\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
# Tags lintian is told to expect, each with its reason (scripts/package.sh).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME pixlovec)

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
set(CPACK_DEBIAN_PACKAGE_RELEASE ${PIXLOVEC_DEB_RELEASE})
# As the desktop entry's categories: Network;FileTransfer.
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the linker does not see: Qt's platform and image plugins, its Czech
# translations, the fonts (libwmf draws metafile text with the URW ones), the
# certificates https is checked against, xdg-open for "open in the viewer", and
# Qt SQL's SQLite driver for the history of series (a plugin: no linker sees
# it). The same run-time packages are in scripts/deps.sh; the libraries the
# program links (libqt6svg6 among them) come from dpkg-shlibdeps and are not
# named again.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, qt6-image-formats-plugins, qt6-translations-l10n, libqt6sql6-sqlite, fonts-liberation, fonts-dejavu-core, fonts-urw-base35, ca-certificates, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
