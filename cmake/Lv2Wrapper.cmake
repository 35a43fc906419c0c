# The LV2 is a wrapper of the project's own (lv2/): its descriptor, its UI and the .ttl writer that
# JUCE's LV2 build step (juce_lv2_helper, cmake/Lv2TurtleHelper.cmake) calls. JUCE's LV2 client
# source is replaced by an empty one, so juce_add_plugin's LV2 target (the bundle folder, the build
# step) stays as it is and compiles the files of lv2/ instead.
#
# Include after find_package(JUCE) and cmake/JucePatches.cmake; call morvane_add_lv2_wrapper after
# juce_add_plugin.

set(morvane_lv2_client_stub "${CMAKE_BINARY_DIR}/lv2-wrapper/juce_audio_plugin_client_LV2.cpp")
file(CONFIGURE OUTPUT "${morvane_lv2_client_stub}"
     CONTENT "// The plug-in's LV2 wrapper is its own (lv2/ in the source tree), compiled in place of JUCE's.\n")
morvane_use_patched_client_source(juce_audio_plugin_client_LV2.cpp "${morvane_lv2_client_stub}")

function(morvane_add_lv2_wrapper target)
    file(GLOB lv2_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/lv2/*.cpp)
    target_sources(${target} PRIVATE ${lv2_sources})

    # The bundle declares the UI once its source is there.
    if(EXISTS ${PROJECT_SOURCE_DIR}/lv2/Lv2Ui.cpp)
        target_compile_definitions(${target} PRIVATE MORVANE_LV2_HAS_UI=1)
    endif()
endfunction()
