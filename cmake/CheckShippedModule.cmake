# Checks that the plug-in's module is built exactly as scripts/build.sh builds it, whatever test or
# benchmark settings this build has: configures the project once more with tests and benchmark off
# and this build's other settings, in a scratch folder, and compares the two records written by
# cmake/ShippedModuleSettings.cmake.
#
#   cmake -DSOURCE_DIR=<source> -DBUILD_DIR=<this build> -DGENERATOR=<its generator> \
#         -DSETTINGS=<its settings, NAME=VALUE, separated by '|'> -P CheckShippedModule.cmake

set(scratch "${BUILD_DIR}/shipped-module-check")

file(REMOVE_RECURSE "${scratch}")

string(REPLACE "|" ";" settings "${SETTINGS}")
list(TRANSFORM settings PREPEND "-D")

execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${scratch}" -G "${GENERATOR}" ${settings}
            -DMORVANE_BUILD_TESTS=OFF -DMORVANE_BUILD_BENCH=OFF
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring as a release build failed:\n${output}")
endif()

# Each build's records, one per language, with its own folder standing for itself so that they compare.
function(read_records folder out)
    file(GLOB records RELATIVE "${folder}" "${folder}/shipped-module-settings-*.txt")
    list(SORT records)
    set(text)

    foreach(record IN LISTS records)
        file(READ "${folder}/${record}" content)
        string(APPEND text "[${record}]\n${content}")
    endforeach()

    string(REPLACE "${folder}" "<build>" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_records("${BUILD_DIR}" this_build)
read_records("${scratch}" release_build)
file(REMOVE_RECURSE "${scratch}")

if(this_build STREQUAL "")
    message(FATAL_ERROR "No record of how the plug-in is built in ${BUILD_DIR}.")
endif()

if(NOT this_build STREQUAL release_build)
    string(REPLACE "\n" ";" this_lines "${this_build}")
    string(REPLACE "\n" ";" release_lines "${release_build}")
    set(only_here ${this_lines})
    set(only_there ${release_lines})
    list(REMOVE_ITEM only_here ${release_lines})
    list(REMOVE_ITEM only_there ${this_lines})
    list(REMOVE_DUPLICATES only_here)
    list(REMOVE_DUPLICATES only_there)
    string(REPLACE ";" "\n  " only_here "${only_here}")
    string(REPLACE ";" "\n  " only_there "${only_there}")
    message(FATAL_ERROR "The plug-in is built differently from a release build.\n"
                        "Only in this build:\n  ${only_here}\nOnly in the release build:\n  ${only_there}")
endif()

message(STATUS "The plug-in is built as a release build builds it.")
