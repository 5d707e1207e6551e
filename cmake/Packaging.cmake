# The Debian packages, made by CPack from the install rules, one package per install component:
# `bash tools/package.sh` (or `cpack` in a build folder) writes
#   fragmetto-cli_VERSION_ARCH.deb   the command line (component "cli"): no Qt, for servers and scripts
#   fragmetto_VERSION_ARCH.deb       the window (component "window") with its desktop files
# The window does not run the command line, so neither package needs the other.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fragmetto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zespół Fragmetto")
set(CPACK_PACKAGE_CONTACT "${FRAGMETTO_MAINTAINER}")  # the changelog's latest entry
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_FRAGMETTO_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStrip.cmake)
# Timestamps in the packages come from SOURCE_DATE_EPOCH when it is set (tools/package.sh sets it
# to the day of the changelog's latest entry, as dpkg-buildpackage does).
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME fragmetto-cli)
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME fragmetto)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # fragmetto-cli_1.2.3_amd64.deb, fragmetto_1.2.3_amd64.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FRAGMETTO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})

# Each package's description: its summary line, then the text. (CPack puts the project's summary
# above every component's description unless that summary is CPack's own default, so it is left
# at the default here and each package names its own summary in its first line.)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_CLI_DESCRIPTION "split a file into numbered parts and join them back (command line)
fragmetto-cli cuts one file into a series of numbered part files
(film.avi.001, film.avi.002, ...) and joins a list of files back into one,
from a terminal or a script. A part is a plain byte range of its source,
with no header or checksum, so the parts can also be joined with cat.
.
It plans a split by the number of parts or the size of a part (as split -b
reads sizes), checks the free space before it writes anything, reads from
standard input and writes to standard output, can write and check SHA-256
checksums, and either completes a run or changes nothing.
It speaks Polish and English, as the user's locale asks, and needs no
graphical libraries.
.
The window is in the package fragmetto.")
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "cut a file into numbered parts and join them back (window)
Fragmetto is a small graphical program that cuts one file into a series of
numbered part files (film.avi.001, film.avi.002, ...) and joins a list of
files back into one. A part is a plain byte range of its source, with no
header or checksum, so the parts can also be joined with cat. Opening the
first part of a series (.001) from the file manager lists the whole series
for joining. It speaks Polish and English, as the desktop's language asks.
.
The same splitting and joining from a terminal or a script is in the
package fragmetto-cli.")
# The libraries each program links come from the binary itself (dpkg-shlibdeps): libc and zlib
# for the command line, Qt too for the window. OpenSSL's libcrypto is opened when the first
# digest is computed, and Qt's platform plugins are loaded at run time, so the binaries cannot
# name them: OpenSSL's package is that of the version built with (libssl3 for OpenSSL 3).
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
string(REGEX MATCH "^[0-9]+" FRAGMETTO_OPENSSL_MAJOR "${OPENSSL_VERSION}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libssl${FRAGMETTO_OPENSSL_MAJOR}")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "qt6-qpa-plugins, libssl${FRAGMETTO_OPENSSL_MAJOR}")
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n, fonts-liberation, fonts-dejavu-core")
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "fragmetto-cli")

include(CPack)
