# Records how the plug-in's module is built: the sources, definitions, options, include folders and
# links of its shared code and of its VST3 and LV2 targets, as this configuration generates them, one file
# per compiled language (options and definitions may differ between C and C++). The test
# ShippedModule.BuiltAsTheReleaseBuildBuildsIt (cmake/CheckShippedModule.cmake) compares this
# record with the one of a configuration as scripts/build.sh makes it, tests and benchmark off.
#
# Include after the plug-in's targets are set up.

set(morvane_module_settings)

foreach(morvane_target IN ITEMS Morvane Morvane_VST3 Morvane_LV2)
    foreach(morvane_property IN ITEMS SOURCES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
                                      INCLUDE_DIRECTORIES LINK_LIBRARIES LINK_OPTIONS)
        string(APPEND morvane_module_settings
            "[${morvane_target} ${morvane_property}]\n"
            "$<JOIN:$<TARGET_PROPERTY:${morvane_target},${morvane_property}>,\n>\n")
    endforeach()
endforeach()

file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/shipped-module-settings-$<COMPILE_LANGUAGE>.txt" CONTENT "${morvane_module_settings}")
