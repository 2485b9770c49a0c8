# The Debian package (scripts/package.sh runs CPack in a Release build): the shared libraries the
# program links are found by dpkg-shlibdeps; the packages it loads at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vimbrel)
set(CPACK_PACKAGE_VENDOR "The Vimbrel developers")
set(CPACK_PACKAGE_CONTACT "The Vimbrel developers <feedback@vimbrel.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screenshot and mark-up tool for the desktop")
set(CPACK_PACKAGE_DESCRIPTION
    "Vimbrel lives in the system tray and captures an area, the window in front or\n"
    "the whole screen, from its menu, a self-timer or global shortcuts, on X11 and\n"
    "on Wayland through the desktop portals. Every capture lands in an editor that\n"
    "marks it up (arrows, boxes, text, steps, blur, pixelation, crop), puts it on a\n"
    "decorated background, copies, saves, pins it above all windows and reads its\n"
    "text. Screenshots taken while scrolling can be joined into one long picture.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://vimbrel.app/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so not seen by dpkg-shlibdeps: English text recognition data, Qt's X11
# platform plugin, its Wayland plugin, and the readers of further picture formats.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "tesseract-ocr-eng, qt6-qpa-plugins, qt6-wayland, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "qt6-translations-l10n, fonts-liberation2, xdg-desktop-portal, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tesseract-ocr-deu")

include(CPack)
