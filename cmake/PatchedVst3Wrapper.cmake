# JUCE 7.0.5's VST3 wrapper takes too much of what a host says on trust, and calls a host back
# from inside a call of the host's. The plug-in therefore compiles patched copies of the wrapper
# and of the VST3 helpers it includes (juce_VST3Common.h) in place of the installed ones, with the
# patches in cmake/patches/ applied in the order listed below; the README says what each changes
# and how to drop it.
#
# Include after find_package(JUCE) and cmake/JucePatches.cmake. To drop a patch once JUCE mends the
# fault itself, remove it from the list (the later ones may need refreshing); to drop them all,
# remove this file, its include() and its patches in cmake/patches/.

option(MORVANE_PATCH_VST3_WRAPPER "Compile JUCE's VST3 wrapper with the patches in cmake/patches" ON)

if(MORVANE_PATCH_VST3_WRAPPER)
    set(morvane_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(morvane_patched_root "${CMAKE_BINARY_DIR}/patched-juce")
    set(morvane_patched_dir "${morvane_patched_root}/juce_audio_plugin_client")

    # In order: each applies on top of the ones before it.
    set(morvane_wrapper_patches
        juce_VST3_Wrapper-state-trailer.patch      # bounds of the state trailer, its private data
        juce_VST3-patched-common-header.patch      # the wrapper includes the patched juce_VST3Common.h
        juce_VST3-component-state-refresh.patch    # no call back into the host from setComponentState
        juce_VST3-malformed-sysex.patch            # SysEx whose size no MIDI buffer holds is dropped
        juce_VST3-long-blocks.patch                # a block longer than announced runs in pieces
        juce_VST3-block-size-bounds.patch          # an announced block size is clamped; no exception escapes
        juce_VST3-reactivation-lock.patch          # set-up and activation wait for a running block
        juce_VST3-midi-mapping-bounds.patch        # MIDI mapping asked outside its table answers false
        juce_VST3-parameter-calls.patch            # no exception or non-finite value through the parameter calls
        juce_VST3-state-writes.patch               # a state not written whole is reported
        juce_VST3-missing-bus-arrays.patch         # no bus array behind a bus count
        juce_VST3-state-read-bounds.patch          # a stream that claims more than it gives is refused
        juce_VST3-controller-automation-order.patch # automation on MIDI controllers reaches the MIDI buffer sorted once
        juce_VST3-editor-keeps-processor.patch     # the editor's view keeps the processor alive
        juce_VST3-editor-size-limit.patch          # no view size below zero or above the editor's maximum
        juce_VST3-set-state-flag.patch             # the restore's gesture flag is shared between threads
        juce_VST3-input-mapping-reference.patch    # a block's input mapping is not copied (it allocated)
        juce_VST3-state-short-reads.patch          # a state read in short reads restores; a refused one is no success
        juce_VST3-bus-changes-lock.patch           # bus activation and arrangements wait for a running block
        juce_VST3-midi-within-reserves.patch       # a block's MIDI and controller automation stay within the reserves
        juce_VST3-prepare-outside-lock.patch       # preparation allocates before it takes the callback lock
        juce_VST3-midi-append.patch                # a block's events in time order are appended, not searched for
        )
    list(TRANSFORM morvane_wrapper_patches PREPEND "${CMAKE_CURRENT_LIST_DIR}/patches/")

    # The format's source, the wrapper it includes and the VST3 helpers the wrapper includes, in
    # their module folders.
    morvane_patch_juce_sources(WHAT "VST3 wrapper" OUTPUT "${morvane_patched_root}"
        FILES juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
              juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
              juce_audio_processors/format_types/juce_VST3Common.h
        PATCHES ${morvane_wrapper_patches})

    # The wrapper's own includes ("../utility/...") resolve from the installed module, so every
    # JUCE header is the one file whatever path reaches it; only juce_VST3Common.h, which nothing
    # else in the plug-in includes, comes from its patched copy.
    set_source_files_properties("${morvane_patched_dir}/juce_audio_plugin_client_VST3.cpp"
                                PROPERTIES INCLUDE_DIRECTORIES "${morvane_client_dir}/VST3")

    morvane_use_patched_client_source(juce_audio_plugin_client_VST3.cpp
                                      "${morvane_patched_dir}/juce_audio_plugin_client_VST3.cpp")
endif()
