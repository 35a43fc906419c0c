# What `cmake --install` puts where: the one file list of the system-wide install (scripts/build.sh,
# prefix /usr/local), the Debian package (scripts/package.sh, prefix /usr) and a user's own install
# (scripts/build.sh --user: the prefix ~/.local, the plug-in folders set to ~/.vst3 and ~/.lv2).
# The factory presets travel inside the plug-in.
set(MORVANE_INSTALL_VST3_DIR "lib/vst3" CACHE STRING "Folder for Morvane.vst3, under the prefix unless absolute")
set(MORVANE_INSTALL_LV2_DIR "lib/lv2" CACHE STRING "Folder for Morvane.lv2, under the prefix unless absolute")

install(DIRECTORY "$<TARGET_FILE_DIR:Morvane_VST3>/../../"
        DESTINATION "${MORVANE_INSTALL_VST3_DIR}/Morvane.vst3"
        COMPONENT Morvane)
install(DIRECTORY "$<TARGET_FILE_DIR:Morvane_LV2>/"
        DESTINATION "${MORVANE_INSTALL_LV2_DIR}/Morvane.lv2"
        COMPONENT Morvane)
install(TARGETS Morvane_Standalone
        RUNTIME DESTINATION bin
        COMPONENT Morvane)
install(FILES resources/linux/morvane.desktop
        DESTINATION share/applications
        COMPONENT Morvane)
install(FILES resources/linux/morvane.svg
        DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT Morvane)
install(FILES README.md resources/linux/copyright
        DESTINATION share/doc/morvane
        COMPONENT Morvane)

# Compressed as Debian keeps them, at configure time: the release history beside the copyright,
# the manual page.
foreach(entry IN ITEMS "resources/linux/changelog|share/doc/morvane" "resources/linux/Morvane.1|share/man/man1")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 folder)
    get_filename_component(name "${source}" NAME)
    set(compressed "${CMAKE_BINARY_DIR}/install-files/${name}.gz")

    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/install-files")
    execute_process(COMMAND gzip -9nc "${CMAKE_CURRENT_SOURCE_DIR}/${source}"
                    OUTPUT_FILE "${compressed}" RESULT_VARIABLE failed)

    if(failed)
        message(FATAL_ERROR "Could not compress ${source}")
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    install(FILES "${compressed}" DESTINATION "${folder}" COMPONENT Morvane)
endforeach()
