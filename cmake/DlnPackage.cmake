# `cpack -G DEB` builds the desktop package: the manager folder (programs and
# data, as `cmake --install` lays it out) read-only under DLN_PACKAGE_PREFIX,
# plus the "desktop" component: the first-run launcher beside the programs, the
# desktop entry, the icons and the AppStream metainfo under /usr/share. The
# launcher gives each user a writable manager folder of their own on first start.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dustline-mod-manager)
set(CPACK_PACKAGE_VERSION ${DLN_RELEASE_VERSION})
set(CPACK_PACKAGE_VENDOR QOX)
set(CPACK_PACKAGE_CONTACT "Dustline Mod Manager team <dustline-mods@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mod manager for the truck-driving game Dustline")
set(CPACK_PACKAGE_DESCRIPTION
    "Installs mods for Dustline from their package files, lists the installed mods and\nremoves them again, putting back every game file a mod replaced.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${DLN_PACKAGE_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# 7-Zip's library is loaded at run time, the desktop opener is started as a program;
# the file associations rebuild the user's MIME database. The PCI id list names the
# display adapters of the system information.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full, xdg-utils, shared-mime-info")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pci.ids")
# One package holding the manager folder and the desktop files.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified desktop)
include(CPack)
