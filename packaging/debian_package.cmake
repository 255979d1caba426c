# The Debian package (cpack -G DEB) of everything `cmake --install` puts in place.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Kestrel developers")
set(CPACK_PACKAGE_CONTACT ${KESTREL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "write OS images into up to eight USB handheld devices at once
Kestrel is a production-bench tool: an operator fills up to five image slots
(plain images, two-part .pak packages and chain.lst lists of Windows CE BIN
images), attaches up to eight handheld devices whose boot loader accepts
downloads over USB, and presses Download. Every device gets the same stream
in parallel; every failure is told plainly on the device's row.
.
The package holds the window (kestrel), the headless command for scripted
benches with a JSON report and exit statuses (kestrel-cli), and a device
simulator (kestrel-devsim), with a udev rule that lets the seated user use
the bench's devices without root.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies come from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Korean texts need a Korean-capable font; under a Korean locale Qt's own buttons and
# file chooser read Korean from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-nanum, qt6-translations-l10n")
# kestrel-cli's completion is a bash-completion script.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
