# Checks that the JUCE patches apply exactly or not at all: the VST3 wrapper's first patch applies to
# the installed JUCE, and stop with an error once a line of a hunk's context differs, where patch's
# default fuzz would take the hunk anyway. Run as the test JucePatches.ApplyExactlyOrStop:
#   cmake -DSOURCE_DIR=<source> -DJUCE_MODULES_DIR=<JUCE's modules> -DSCRATCH=<folder> -P CheckPatchesApplyExactly.cmake

cmake_minimum_required(VERSION 3.22)

set(client juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
set(patch "${SOURCE_DIR}/cmake/patches/juce_VST3_Wrapper-state-trailer.patch")

# Applies the patch to `modules` through morvane_patch_juce_sources in a cmake process of its own,
# as a configure does; the result is 0 when it applied.
function(apply_to modules out)
    file(WRITE "${SCRATCH}/apply.cmake"
        "set(JUCE_MODULES_DIR \"${modules}\")\n"
        "set(CMAKE_BINARY_DIR \"${SCRATCH}/build\")\n"
        "include(\"${SOURCE_DIR}/cmake/JucePatches.cmake\")\n"
        "morvane_patch_juce_sources(WHAT \"VST3 wrapper\" OUTPUT \"${SCRATCH}/patched\" FILES ${client} PATCHES \"${patch}\")\n")
    execute_process(COMMAND "${CMAKE_COMMAND}" -P "${SCRATCH}/apply.cmake" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    set(${out} ${result} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")

apply_to("${JUCE_MODULES_DIR}" result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "The patch does not apply to the installed JUCE.")
endif()

# The same file with the first context line of the hunk changed.
file(STRINGS "${patch}" hunk_lines)
list(FILTER hunk_lines INCLUDE REGEX "^ .")
list(GET hunk_lines 0 context)
string(REGEX REPLACE "^ |\r$" "" context "${context}")

# sed keeps the file's CRLF line ends, which CMake's file(READ) drops.
configure_file("${JUCE_MODULES_DIR}/${client}" "${SCRATCH}/modules/${client}" COPYONLY)
string(REGEX REPLACE "([][.*^$/\\])" "\\\\\\1" pattern "${context}")
execute_process(COMMAND sed -i "s/${pattern}/& \\/\\/ changed/" "${SCRATCH}/modules/${client}" RESULT_VARIABLE result)
file(STRINGS "${SCRATCH}/modules/${client}" changed REGEX "// changed")

if(NOT result EQUAL 0 OR NOT changed)
    message(FATAL_ERROR "Could not change the hunk's context line: ${context}")
endif()

apply_to("${SCRATCH}/modules" result)
file(REMOVE_RECURSE "${SCRATCH}")

if(result EQUAL 0)
    message(FATAL_ERROR "A hunk whose context differs was applied.")
endif()

message(STATUS "The patches apply exactly or stop the configure.")
