# JUCE 7.0.5's VST3 wrapper takes too much of what a host says on trust, and calls a host back
# from inside a call of the host's. The plug-in therefore compiles patched copies of the wrapper
# and of the VST3 helpers it includes (juce_VST3Common.h) in place of the installed ones, with the
# patches in cmake/patches/ applied in the order listed below; the README says what each changes
# and how to drop it.
#
# Include after find_package(JUCE). To drop a patch once JUCE mends the fault itself, remove it
# from the list (the later ones may need refreshing); to drop them all, remove this file, its
# include() and cmake/patches/.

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
        juce_VST3-editor-keeps-processor.patch     # the editor's view keeps the processor alive
        juce_VST3-editor-size-limit.patch          # no view size below zero or above the editor's maximum
        )
    list(TRANSFORM morvane_wrapper_patches PREPEND "${CMAKE_CURRENT_LIST_DIR}/patches/")

    find_program(MORVANE_PATCH_PROGRAM patch)

    if(NOT MORVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "The 'patch' program is needed to patch JUCE's VST3 wrapper (or configure with -DMORVANE_PATCH_VST3_WRAPPER=OFF).")
    endif()

    # The format's source, the wrapper it includes and the VST3 helpers the wrapper includes, in
    # their module folders, patched in a scratch folder and copied over only where they changed, so
    # a new configure does not rebuild the wrapper.
    set(morvane_scratch "${CMAKE_BINARY_DIR}/patched-juce-scratch")
    file(REMOVE_RECURSE "${morvane_scratch}")

    foreach(morvane_file IN ITEMS
            juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp
            juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
            juce_audio_processors/format_types/juce_VST3Common.h)
        get_filename_component(morvane_folder "${morvane_file}" DIRECTORY)
        file(COPY "${JUCE_MODULES_DIR}/${morvane_file}" DESTINATION "${morvane_scratch}/${morvane_folder}")
    endforeach()

    foreach(morvane_patch IN LISTS morvane_wrapper_patches)
        execute_process(
            COMMAND "${MORVANE_PATCH_PROGRAM}" -p1 -N -i "${morvane_patch}"
            WORKING_DIRECTORY "${morvane_scratch}"
            RESULT_VARIABLE morvane_patch_result
            OUTPUT_VARIABLE morvane_patch_output
            ERROR_VARIABLE morvane_patch_output)

        if(NOT morvane_patch_result EQUAL 0)
            get_filename_component(morvane_patch_name "${morvane_patch}" NAME)
            message(FATAL_ERROR
                "The VST3 wrapper patch ${morvane_patch_name} does not apply to JUCE ${JUCE_VERSION}:\n${morvane_patch_output}\n"
                "If this JUCE mends that fault itself, drop the patch (see the README); "
                "otherwise bring the patch up to date with this JUCE.")
        endif()
    endforeach()

    file(GLOB_RECURSE morvane_patched_files RELATIVE "${morvane_scratch}" "${morvane_scratch}/*")
    list(FILTER morvane_patched_files EXCLUDE REGEX "\\.(orig|rej)$")

    foreach(morvane_file IN LISTS morvane_patched_files)
        configure_file("${morvane_scratch}/${morvane_file}" "${morvane_patched_root}/${morvane_file}" COPYONLY)
    endforeach()

    file(REMOVE_RECURSE "${morvane_scratch}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${morvane_wrapper_patches})

    # The wrapper's own includes ("../utility/...") resolve from the installed module, so every
    # JUCE header is the one file whatever path reaches it; only juce_VST3Common.h, which nothing
    # else in the plug-in includes, comes from its patched copy.
    set_source_files_properties("${morvane_patched_dir}/juce_audio_plugin_client_VST3.cpp"
                                PROPERTIES INCLUDE_DIRECTORIES "${morvane_client_dir}/VST3")

    # Every format's client target lists all client sources; each gets the patched one.
    foreach(morvane_format IN ITEMS VST3 Standalone VST AU AUv3 AAX LV2 Unity)
        set(morvane_client_target "juce_audio_plugin_client_${morvane_format}")

        if(TARGET ${morvane_client_target})
            get_target_property(morvane_sources ${morvane_client_target} INTERFACE_SOURCES)
            list(TRANSFORM morvane_sources REPLACE "^.*/juce_audio_plugin_client_VST3\\.cpp$"
                 "${morvane_patched_dir}/juce_audio_plugin_client_VST3.cpp")
            set_target_properties(${morvane_client_target} PROPERTIES INTERFACE_SOURCES "${morvane_sources}")
        endif()
    endforeach()
endif()
