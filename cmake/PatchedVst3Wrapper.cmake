# JUCE 7.0.5's VST3 wrapper trusts the trailer it appends to a host state: a wrong private-data
# size makes it read outside the host's block, and it reads the private data with a recursive,
# count-trusting reader. The plug-in therefore compiles a patched copy of that one file
# (cmake/patches/juce_VST3_Wrapper-state-trailer.patch) in place of the installed one; the
# README says what it changes and how to drop it.
#
# Include after find_package(JUCE). To drop the patch once JUCE checks the trailer itself:
# remove this file, its include() and cmake/patches/.

option(MORVANE_PATCH_VST3_WRAPPER "Compile JUCE's VST3 wrapper with the state-trailer bounds checks" ON)

if(MORVANE_PATCH_VST3_WRAPPER)
    set(morvane_client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(morvane_patched_root "${CMAKE_BINARY_DIR}/patched-juce")
    set(morvane_patched_dir "${morvane_patched_root}/juce_audio_plugin_client")
    set(morvane_wrapper_patch "${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-state-trailer.patch")

    find_program(MORVANE_PATCH_PROGRAM patch)

    if(NOT MORVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "The 'patch' program is needed to patch JUCE's VST3 wrapper (or configure with -DMORVANE_PATCH_VST3_WRAPPER=OFF).")
    endif()

    # The format's source and the wrapper it includes, patched in a scratch folder and copied
    # over only where they changed, so a new configure does not rebuild the wrapper.
    set(morvane_scratch "${CMAKE_BINARY_DIR}/patched-juce-scratch")
    file(REMOVE_RECURSE "${morvane_scratch}")
    file(COPY "${morvane_client_dir}/juce_audio_plugin_client_VST3.cpp" DESTINATION "${morvane_scratch}/juce_audio_plugin_client")
    file(COPY "${morvane_client_dir}/VST3/juce_VST3_Wrapper.cpp" DESTINATION "${morvane_scratch}/juce_audio_plugin_client/VST3")

    execute_process(
        COMMAND "${MORVANE_PATCH_PROGRAM}" -p1 -N -i "${morvane_wrapper_patch}"
        WORKING_DIRECTORY "${morvane_scratch}"
        RESULT_VARIABLE morvane_patch_result
        OUTPUT_VARIABLE morvane_patch_output
        ERROR_VARIABLE morvane_patch_output)

    if(NOT morvane_patch_result EQUAL 0)
        message(FATAL_ERROR
            "The VST3 wrapper patch does not apply to JUCE ${JUCE_VERSION}:\n${morvane_patch_output}\n"
            "If this JUCE checks the state trailer itself, drop the patch (see the README); "
            "otherwise bring the patch up to date with this JUCE.")
    endif()

    file(GLOB_RECURSE morvane_patched_files RELATIVE "${morvane_scratch}" "${morvane_scratch}/*")
    list(FILTER morvane_patched_files EXCLUDE REGEX "\\.(orig|rej)$")

    foreach(morvane_file IN LISTS morvane_patched_files)
        configure_file("${morvane_scratch}/${morvane_file}" "${morvane_patched_root}/${morvane_file}" COPYONLY)
    endforeach()

    file(REMOVE_RECURSE "${morvane_scratch}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${morvane_wrapper_patch}")

    # The wrapper's own includes ("../utility/...") resolve from the installed module, so every
    # JUCE header is the one file whatever path reaches it.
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
