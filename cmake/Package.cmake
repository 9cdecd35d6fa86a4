# The Debian package: the install (program, window module, resources,
# desktop entry, MIME type, thumbnailer) with its library dependencies found
# by dpkg-shlibdeps. It runs no maintainer scripts of its own: the triggers
# of desktop-file-utils and shared-mime-info update their caches.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumard)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Lumard developers <dev@lumard.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Native previewer for Markdown, Mermaid diagrams and LaTeX documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumard shows a Markdown, Mermaid or LaTeX file as one native page: text shaped with real fonts, TeX math, highlighted code and Mermaid diagrams drawn without a browser. It registers a desktop entry, a Mermaid MIME type and a thumbnailer.")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Emoji come from the system's colour font; without it they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-color-emoji)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
