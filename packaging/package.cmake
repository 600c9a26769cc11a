# The two packages, each made by CPack from this one build tree:
#   cpack -G DEB   the portable .deb: IS_PORTABLE_BUILD on, new versions announced
#                  from the version file
#   cpack -G RPM   the distribution's package: IS_PORTABLE_BUILD off, brought up to
#                  date by the system's package tools
# Each package has its own variant of the program (the build settings are one object
# file and a link, see velmo_add_executable), installed as /usr/bin/velmo-messenger
# with the files of install.cmake. scripts/package builds either with one command.

foreach(kind deb rpm)
    if(kind STREQUAL "deb")
        set(portable ON)
    else()
        set(portable OFF)
    endif()
    velmo_add_executable(velmo-messenger-${kind} "${SITE_URL}" ${portable})
    set_target_properties(velmo-messenger-${kind} PROPERTIES
        OUTPUT_NAME velmo-messenger
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging/${kind})
    install(TARGETS velmo-messenger-${kind} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${kind} EXCLUDE_FROM_ALL)
endforeach()

set(VELMO_PACKAGE_MAINTAINER "VelmoOS <packages@velmoos.example>" CACHE STRING
    "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME velmo-messenger)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VelmoOS")
set(CPACK_PACKAGE_CONTACT "${VELMO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${SITE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Messagerie VelmoID — amis, discussions, appels vocaux")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmo Messenger ouvre la messagerie du service Velmo dans une fenêtre de bureau et reste disponible dans la zone de notification.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The distribution package's update channel recognises itself by the exact path
# /usr/bin/velmo-messenger: the packages are not relocatable.
set(CPACK_PACKAGE_RELOCATABLE OFF)
set(CPACK_PACKAGE_CHECKSUM SHA256)

# Debian: the libraries come from dpkg-shlibdeps; the platform plugins and Qt's French
# texts are loaded at run time, so no library names them. The French dictionary is
# carried by the packages themselves (converted at build time), so it needs no package.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# RPM: named after Fedora's packages; rpmbuild adds the libraries it finds.
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Internet")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_URL "${SITE_URL}")
# The program is shipped stripped, without a debuginfo package to point at.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
if(USE_QT6)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "qt6-qpa-plugins, qt6-translations-l10n, hicolor-icon-theme")
    set(CPACK_RPM_PACKAGE_REQUIRES
        "qt6-qtwebengine, qt6-qtwebchannel, qt6-qtbase-gui, qt6-qttranslations, hicolor-icon-theme")
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "qttranslations5-l10n, hicolor-icon-theme")
    set(CPACK_RPM_PACKAGE_REQUIRES
        "qt5-qtwebengine, qt5-qtwebchannel, qt5-qtbase-gui, qt5-qttranslations, hicolor-icon-theme")
endif()

# Debian policy: every file under /etc is a configuration file, kept on upgrade when
# the administrator changed it and removed only on purge. Same for the RPM.
set(VELMO_AUTOSTART_ENTRY "${VELMO_AUTOSTART_DIR}/velmo-messenger.desktop")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/packaging/debian/conffiles "${VELMO_AUTOSTART_ENTRY}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/packaging/debian/conffiles)
set(CPACK_RPM_USER_FILELIST "%config(noreplace) ${VELMO_AUTOSTART_ENTRY}")
# Directories that the system or the icon theme own; the RPM lists only its own files.
list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
     /etc/xdg /etc/xdg/autostart /usr/share/applications /usr/share/metainfo
     /usr/share/icons /usr/share/icons/hicolor /usr/share/icons/hicolor/256x256
     /usr/share/icons/hicolor/256x256/apps)

# Which components each generator packs: its own program variant and the shared files.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/cpack-per-generator.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE}
"if(CPACK_GENERATOR STREQUAL \"DEB\")
    set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};data;/\")
elseif(CPACK_GENERATOR STREQUAL \"RPM\")
    set(CPACK_INSTALL_CMAKE_PROJECTS \"${CMAKE_BINARY_DIR};${PROJECT_NAME};rpm;/;${CMAKE_BINARY_DIR};${PROJECT_NAME};data;/\")
else()
    message(FATAL_ERROR \"velmo-messenger is packaged as DEB or RPM\")
endif()
")
set(CPACK_GENERATOR DEB)
include(CPack)
