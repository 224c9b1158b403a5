# Install rules and the Debian package (scripts/package.sh): the program, its menu entry, icons,
# AppStream metainfo and the files Debian asks of every package.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()  # the Windows build has an installer of its own
endif()
include(GNUInstallDirs)

# The reverse-DNS id names the menu entry, its icon and the metainfo (files in installer/linux/).
set(TOLVIK_DESKTOP_ID "example.tolvik.Tolvik")
# The release date of this version (the metainfo's release and the changelog's entry).
set(TOLVIK_RELEASE_DATE "2026-12-19")
set(TOLVIK_MAINTAINER "Vorlen <tolvik@tolvik.example>")
set(TOLVIK_VERSION "${PROJECT_VERSION}")
set(linux_dir "${CMAKE_SOURCE_DIR}/installer/linux")
set(package_dir "${CMAKE_BINARY_DIR}/package")

install(TARGETS tolvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES "${linux_dir}/${TOLVIK_DESKTOP_ID}.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 48 64 128 256)
  install(FILES "${linux_dir}/icons/${size}.png" RENAME "${TOLVIK_DESKTOP_ID}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/web/logo.svg" RENAME "${TOLVIK_DESKTOP_ID}.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

configure_file("${linux_dir}/${TOLVIK_DESKTOP_ID}.metainfo.xml.in" "${package_dir}/${TOLVIK_DESKTOP_ID}.metainfo.xml" @ONLY)
install(FILES "${package_dir}/${TOLVIK_DESKTOP_ID}.metainfo.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Debian's changelog and the manual page, compressed without a time stamp as Debian wants them.
execute_process(COMMAND date -u -R -d "${TOLVIK_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE TOLVIK_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file("${linux_dir}/changelog.in" "${package_dir}/changelog" @ONLY)
execute_process(COMMAND gzip -9nf "${package_dir}/changelog" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${linux_dir}/copyright" "${package_dir}/changelog.gz" DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file("${linux_dir}/tolvik.1" "${package_dir}/tolvik.1" @ONLY)
execute_process(COMMAND gzip -9nf "${package_dir}/tolvik.1" COMMAND_ERROR_IS_FATAL ANY)
install(FILES "${package_dir}/tolvik.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The package needs only the program built (scripts/package.sh builds it), not the tests beside it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvik)
set(CPACK_PACKAGE_VERSION "${TOLVIK_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${TOLVIK_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLVIK_SITE_BASE}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "register of tefillin and mezuzot and of their checks
Tolvik keeps the register of a household's (or a synagogue's) tefillin,
mezuzot and other scrolls that a scribe must check at intervals, shows which
are late or coming up, prints a checklist for the scribe or saves it as PDF,
and writes a calendar file with reminders. Its interface is in Hebrew.")
# The libraries the program links come from dpkg-shlibdeps; libcurl (the version check) and
# libsystemd (the reminder's notifications over sd-bus) are loaded only when first used, so they
# are named here, beside the browser that shows the window.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium | google-chrome-stable | microsoft-edge-stable, xdg-utils, libcurl4, libsystemd0")
# Chromium's translations: its own dialogs (printing among them) in Hebrew for a Hebrew user.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-color-emoji, chromium-l10n")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
