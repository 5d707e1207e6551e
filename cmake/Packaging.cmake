# The Debian package, made by CPack from the install rules: `bash tools/package.sh` (or `cpack`
# in a build folder) writes fragmetto_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fragmetto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zespół Fragmetto")
set(CPACK_PACKAGE_CONTACT "${FRAGMETTO_MAINTAINER}")  # the changelog's latest entry
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a file into numbered parts and join them back")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_FRAGMETTO_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStrip.cmake)
# Timestamps in the package come from SOURCE_DATE_EPOCH when it is set (tools/package.sh sets it
# to the day of the changelog's latest entry, as dpkg-buildpackage does).
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # fragmetto_1.2.3_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FRAGMETTO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# (CPack puts the summary above as the first line.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Fragmetto is a small graphical program with a Polish interface that cuts one
file into a series of numbered part files (film.avi.001, film.avi.002, ...)
and joins a list of files back into one. A part is a plain byte range of its
source, with no header or checksum, so the parts can also be joined with cat.
Opening the first part of a series (.001) lists the whole series for joining.
.
The package also holds fragmetto-cli, which splits, joins and plans the same
way from a terminal or a script, with its manual page and bash completion.")
# The libraries the program links come from the binary itself (dpkg-shlibdeps); Qt's platform
# plugins are loaded at run time, so the binary cannot name them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n, fonts-liberation, fonts-dejavu-core")

include(CPack)
