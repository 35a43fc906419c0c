# The LV2 build step that writes the bundle's .ttl files loads the plug-in, which creates its preset
# folder, reads a default preset, opens its editor (writing the settings file) and lets the desktop
# libraries create their caches: all in the builder's home. JUCE builds its own helper for that step
# only when no target juce_lv2_helper exists; this defines it as JUCE's helper run with HOME, the
# XDG_* folders and no display, all inside the build tree, so the build writes nothing outside it.
# In a sanitizer build the helper is instrumented as the plug-in is; what JUCE leaves at its exit
# does not fail the build.
#
# Include before juce_add_plugin. The test Lv2Build.TurtleStepWritesNothingOutsideTheBuildFolder
# (cmake/CheckLv2TurtleHelper.cmake) checks it.

if(TARGET juce_lv2_helper)
    return()
endif()

get_target_property(morvane_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
add_executable(MorvaneLv2TurtleDump "${morvane_juce_modules}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp")
target_compile_features(MorvaneLv2TurtleDump PRIVATE cxx_std_17)
target_link_libraries(MorvaneLv2TurtleDump PRIVATE ${CMAKE_DL_LIBS})

set(MORVANE_LV2_HELPER_HOME "${CMAKE_BINARY_DIR}/lv2-helper-home")
set(MORVANE_LV2_HELPER "${CMAKE_BINARY_DIR}/lv2-helper/juce_lv2_helper")
set_target_properties(MorvaneLv2TurtleDump PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/lv2-helper")

file(WRITE "${MORVANE_LV2_HELPER}" "#!/bin/sh
# Writes an LV2 bundle's .ttl files with a home of its own in the build tree.
home='${MORVANE_LV2_HELPER_HOME}'
mkdir -p \"$home/config\" \"$home/cache\" \"$home/data\" \"$home/state\" && mkdir -p -m 700 \"$home/runtime\" || exit 1
exec env -u DISPLAY -u WAYLAND_DISPLAY -u XAUTHORITY ASAN_OPTIONS=detect_leaks=0 HOME=\"$home\" XDG_CONFIG_HOME=\"$home/config\" \\
    XDG_CACHE_HOME=\"$home/cache\" XDG_DATA_HOME=\"$home/data\" XDG_STATE_HOME=\"$home/state\" \\
    XDG_RUNTIME_DIR=\"$home/runtime\" '${CMAKE_BINARY_DIR}/lv2-helper/MorvaneLv2TurtleDump' \"$@\"
")
file(CHMOD "${MORVANE_LV2_HELPER}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# JUCE's build step runs `juce_lv2_helper <plug-in>`: that name now stands for the script above.
add_executable(juce_lv2_helper IMPORTED GLOBAL)
set_target_properties(juce_lv2_helper PROPERTIES IMPORTED_LOCATION "${MORVANE_LV2_HELPER}")
