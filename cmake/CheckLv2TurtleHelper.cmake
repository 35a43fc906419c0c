# Runs the LV2 build step's helper on a copy of the built plug-in with the builder's home and XDG
# folders pointed at fresh empty folders, and checks that the .ttl files are written beside the copy
# and nothing at all lands in those folders. Run as the test
# Lv2Build.TurtleStepWritesNothingOutsideTheBuildFolder:
#   cmake -DHELPER=<juce_lv2_helper> -DLIBRARY=<the plug-in's .so> -DSCRATCH=<folder> -P CheckLv2TurtleHelper.cmake

file(REMOVE_RECURSE "${SCRATCH}")

set(builder_folders home config cache data state runtime)

foreach(folder IN LISTS builder_folders)
    file(MAKE_DIRECTORY "${SCRATCH}/builder/${folder}")
endforeach()

file(CHMOD "${SCRATCH}/builder/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(COPY "${LIBRARY}" DESTINATION "${SCRATCH}/bundle")
get_filename_component(library_name "${LIBRARY}" NAME)

set(builder "${SCRATCH}/builder")
execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env HOME=${builder}/home XDG_CONFIG_HOME=${builder}/config
            XDG_CACHE_HOME=${builder}/cache XDG_DATA_HOME=${builder}/data XDG_STATE_HOME=${builder}/state
            XDG_RUNTIME_DIR=${builder}/runtime
            "${HELPER}" "${SCRATCH}/bundle/${library_name}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "The helper failed (${result}):\n${output}")
endif()

set(expected manifest dsp)

# The UI's file, when the manifest names it.
if(EXISTS "${SCRATCH}/bundle/manifest.ttl")
    file(READ "${SCRATCH}/bundle/manifest.ttl" manifest)

    if(manifest MATCHES "<ui\\.ttl>")
        list(APPEND expected ui)
    endif()
endif()

foreach(ttl IN LISTS expected)
    if(NOT EXISTS "${SCRATCH}/bundle/${ttl}.ttl")
        message(FATAL_ERROR "The helper wrote no ${ttl}.ttl.")
    endif()
endforeach()

file(GLOB_RECURSE written LIST_DIRECTORIES true "${builder}/*")
list(FILTER written EXCLUDE REGEX "^${builder}/(home|config|cache|data|state|runtime)$")

if(written)
    list(JOIN written "\n  " written)
    message(FATAL_ERROR "The helper wrote into the builder's home:\n  ${written}")
endif()

file(REMOVE_RECURSE "${SCRATCH}")
message(STATUS "The .ttl step wrote nothing outside the build folder.")
