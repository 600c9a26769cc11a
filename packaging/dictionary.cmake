# The French spelling dictionary, converted at build time from the system's Hunspell
# dictionary (Debian and Fedora: hunspell-fr) with the web engine's own converter. The
# program finds it beside itself in the build tree and under
# share/velmo-messenger/qtwebengine_dictionaries once installed (both packages). A
# machine without the dictionary or the converter builds the program without it.

find_file(VELMO_HUNSPELL_FR NAMES fr_FR.dic fr.dic PATHS /usr/share/hunspell /usr/share/myspell NO_DEFAULT_PATH
          DOC "The French Hunspell dictionary (.dic, its .aff beside it)")
set(hunspell_fr "${VELMO_HUNSPELL_FR}")

if(USE_QT6)
    set(converter_hints "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS}")
else()
    get_target_property(qmake_location Qt5::qmake IMPORTED_LOCATION)
    get_filename_component(converter_hints "${qmake_location}" DIRECTORY)
endif()
find_program(VELMO_CONVERT_DICT NAMES qwebengine_convert_dict HINTS ${converter_hints}
             PATHS /usr/lib/qt${QT_VERSION_MAJOR}/libexec /usr/lib/qt${QT_VERSION_MAJOR}/bin /usr/lib64/qt${QT_VERSION_MAJOR}/libexec
                   /usr/lib64/qt${QT_VERSION_MAJOR}/bin
             DOC "The web engine's dictionary converter")

set(VELMO_DICTIONARY_DIR ${CMAKE_BINARY_DIR}/qtwebengine_dictionaries)
get_filename_component(hunspell_fr_aff_dir "${hunspell_fr}" DIRECTORY)
get_filename_component(hunspell_fr_name "${hunspell_fr}" NAME_WE)
if(hunspell_fr AND EXISTS "${hunspell_fr}" AND EXISTS "${hunspell_fr_aff_dir}/${hunspell_fr_name}.aff"
   AND VELMO_CONVERT_DICT)
    set(VELMO_HAS_DICTIONARY ON)
    add_custom_command(OUTPUT ${VELMO_DICTIONARY_DIR}/fr.bdic
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMO_DICTIONARY_DIR}
        COMMAND ${VELMO_CONVERT_DICT} ${hunspell_fr} ${VELMO_DICTIONARY_DIR}/fr.bdic
        DEPENDS ${hunspell_fr} "${hunspell_fr_aff_dir}/${hunspell_fr_name}.aff"
        COMMENT "Converting the French dictionary ${hunspell_fr}"
        VERBATIM)
    add_custom_target(velmo_dictionary ALL DEPENDS ${VELMO_DICTIONARY_DIR}/fr.bdic)
    install(FILES ${VELMO_DICTIONARY_DIR}/fr.bdic
            DESTINATION ${CMAKE_INSTALL_DATADIR}/velmo-messenger/qtwebengine_dictionaries COMPONENT data)
else()
    set(VELMO_HAS_DICTIONARY OFF)
    if(NOT hunspell_fr OR NOT EXISTS "${hunspell_fr}")
        set(missing "the French Hunspell dictionary (hunspell-fr; or set VELMO_HUNSPELL_FR)")
    elseif(NOT EXISTS "${hunspell_fr_aff_dir}/${hunspell_fr_name}.aff")
        set(missing "${hunspell_fr_aff_dir}/${hunspell_fr_name}.aff beside ${hunspell_fr}")
    else()
        set(missing "the web engine's qwebengine_convert_dict (Debian: qt6-webengine-dev-tools or qtwebengine5-dev-tools)")
    endif()
    message(WARNING "French spell-checking: not built, this machine lacks ${missing}; "
                   "the program runs without spell-checking")
    # A dictionary left from an earlier configuration would still be found beside the program.
    file(REMOVE ${VELMO_DICTIONARY_DIR}/fr.bdic)
endif()
