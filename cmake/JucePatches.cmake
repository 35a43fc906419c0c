# Applies patches to copies of JUCE's sources, for the patched VST3 wrapper (cmake/PatchedVst3Wrapper.cmake),
# and compiles a replacement in place of a client source (the LV2's, cmake/Lv2Wrapper.cmake). Every hunk must apply exactly where it was made (no fuzz), so a
# JUCE that differs stops the configure instead of taking a hunk in the wrong place.

find_program(MORVANE_PATCH_PROGRAM patch)

# Copies FILES (relative to JUCE's modules folder) into a scratch folder, applies PATCHES in order and
# copies the results into OUTPUT where they changed, so a new configure rebuilds nothing.
#   morvane_patch_juce_sources(WHAT <for messages> OUTPUT <folder> FILES <files...> PATCHES <patches...>)
function(morvane_patch_juce_sources)
    cmake_parse_arguments(arg "" "WHAT;OUTPUT" "FILES;PATCHES" ${ARGN})

    if(NOT MORVANE_PATCH_PROGRAM)
        message(FATAL_ERROR "The 'patch' program is needed to patch JUCE's ${arg_WHAT}.")
    endif()

    string(MAKE_C_IDENTIFIER "${arg_WHAT}" scratch_name)
    set(scratch "${CMAKE_BINARY_DIR}/patched-juce-scratch-${scratch_name}")
    file(REMOVE_RECURSE "${scratch}")

    foreach(file IN LISTS arg_FILES)
        get_filename_component(folder "${file}" DIRECTORY)
        file(COPY "${JUCE_MODULES_DIR}/${file}" DESTINATION "${scratch}/${folder}")
    endforeach()

    foreach(patch IN LISTS arg_PATCHES)
        execute_process(
            COMMAND "${MORVANE_PATCH_PROGRAM}" -p1 -N --fuzz=0 -i "${patch}"
            WORKING_DIRECTORY "${scratch}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            get_filename_component(patch_name "${patch}" NAME)
            message(FATAL_ERROR
                "The ${arg_WHAT} patch ${patch_name} does not apply to JUCE ${JUCE_VERSION}:\n${output}\n"
                "If this JUCE mends that fault itself, drop the patch (see the README); "
                "otherwise bring the patch up to date with this JUCE.")
        endif()
    endforeach()

    file(GLOB_RECURSE patched_files RELATIVE "${scratch}" "${scratch}/*")
    list(FILTER patched_files EXCLUDE REGEX "\\.(orig|rej)$")

    foreach(file IN LISTS patched_files)
        configure_file("${scratch}/${file}" "${arg_OUTPUT}/${file}" COPYONLY)
    endforeach()

    file(REMOVE_RECURSE "${scratch}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_PATCHES})
endfunction()

# Compiles the patched copy of a format's client source (its file name) in place of the installed
# one: every format's client target lists all client sources.
function(morvane_use_patched_client_source source patched)
    string(REPLACE "." "\\." source "${source}")

    foreach(format IN ITEMS VST3 Standalone VST AU AUv3 AAX LV2 Unity)
        set(client_target "juce_audio_plugin_client_${format}")

        if(TARGET ${client_target})
            get_target_property(sources ${client_target} INTERFACE_SOURCES)
            list(TRANSFORM sources REPLACE "^.*/${source}$" "${patched}")
            set_target_properties(${client_target} PROPERTIES INTERFACE_SOURCES "${sources}")
        endif()
    endforeach()
endfunction()
