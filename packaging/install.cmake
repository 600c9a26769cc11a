# What a package installs beside the program and its icon: the desktop entry, the
# system-wide autostart entry and the AppStream metainfo.

# Desktops read system-wide autostart entries from $XDG_CONFIG_DIRS/autostart, which
# is /etc/xdg/autostart whatever the install prefix. The per-user override that the
# tray entry "Lancer au démarrage" writes acts on this file by its name.
set(VELMO_AUTOSTART_DIR "/etc/xdg/autostart" CACHE PATH "Where the system-wide autostart entry goes")
set(VELMO_APPSTREAM_ID "example.velmoos.Messenger")

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/velmo-messenger.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/${VELMO_APPSTREAM_ID}.metainfo.xml @ONLY)

install(FILES packaging/velmo-messenger.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT data)
install(FILES packaging/autostart/velmo-messenger.desktop
        DESTINATION ${VELMO_AUTOSTART_DIR} COMPONENT data)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/${VELMO_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT data)
