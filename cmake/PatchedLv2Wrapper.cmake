# JUCE 7.0.5's LV2 wrapper trusts a saved state's size, never resets the processor, answers no
# request for parameter values, allocates for a block longer than announced and writes a few lines
# that lv2_validate refuses. The plug-in compiles a patched copy of the wrapper in place of the
# installed one, with the patches in cmake/patches/ applied in the order listed below; the README
# says what each changes and how to drop it.
#
# Include after find_package(JUCE) and cmake/JucePatches.cmake. To drop a patch once JUCE mends the
# fault itself, remove it from the list (the later ones may need refreshing).

option(MORVANE_PATCH_LV2_WRAPPER "Compile JUCE's LV2 wrapper with the patches in cmake/patches" ON)

if(MORVANE_PATCH_LV2_WRAPPER)
    set(morvane_lv2_patched_root "${CMAKE_BINARY_DIR}/patched-juce")

    # In order: each applies on top of the ones before it.
    set(morvane_lv2_wrapper_patches
        juce_LV2-state-retrieve.patch              # a state text's size is checked against its digits
        juce_LV2-reset-on-deactivate.patch         # deactivate resets the processor
        juce_LV2-long-blocks.patch                 # a block longer than announced runs in pieces
        juce_LV2-patch-get.patch                   # patch:Get is answered with patch:Set messages
        juce_LV2-no-empty-preset.patch             # no preset for the single unnamed program
        juce_LV2-validation.patch                  # .ttl lines that lv2_validate refuses
        juce_LV2-processor-teardown.patch          # the processor is deleted while the message thread is held
        )
    list(TRANSFORM morvane_lv2_wrapper_patches PREPEND "${CMAKE_CURRENT_LIST_DIR}/patches/")

    # The format's source and the wrapper it includes; the wrapper includes JUCE's headers by module
    # path, so they stay the installed ones.
    morvane_patch_juce_sources(WHAT "LV2 wrapper" OUTPUT "${morvane_lv2_patched_root}"
        FILES juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
              juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
        PATCHES ${morvane_lv2_wrapper_patches})

    morvane_use_patched_client_source(juce_audio_plugin_client_LV2.cpp
        "${morvane_lv2_patched_root}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
endif()
