# Runs lv2_validate (lv2-dev, with sord_validate from sordi) on every .ttl file of the built LV2
# bundle and fails on any error not listed below. Run as a test:
#   cmake -DBUNDLE=<dir>/Morvane.lv2 -P CheckLv2Validate.cmake

# Errors that lv2_validate may report in what the bundle's .ttl writer (lv2/Lv2TurtleWriter.cpp)
# writes and that the plug-in accepts, each a regular expression matched against one error of
# lv2_validate's report (its message and the subject, property and object under it, on one line),
# with the reason it stays. An entry that matches nothing fails, so the list only ever holds what
# the bundle still shows. The writer leaves none today.
set(known_errors)

if(NOT BUNDLE OR NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "CheckLv2Validate: no bundle at '${BUNDLE}'")
endif()

find_program(LV2_VALIDATE lv2_validate)
find_program(SORD_VALIDATE sord_validate)

if(NOT LV2_VALIDATE OR NOT SORD_VALIDATE)
    message(FATAL_ERROR "CheckLv2Validate: lv2_validate or sord_validate is missing (scripts/deps.sh installs lv2-dev and sordi)")
endif()

file(GLOB ttl_files "${BUNDLE}/*.ttl")

if(NOT ttl_files)
    message(FATAL_ERROR "CheckLv2Validate: ${BUNDLE} holds no .ttl file")
endif()

execute_process(COMMAND "${LV2_VALIDATE}" ${ttl_files}
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output
                RESULT_VARIABLE status)

# One entry per error: its "error:" line and the indented lines under it (blank lines can come
# between them).
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(errors "")
set(current "")

foreach(line IN LISTS lines)
    if(line MATCHES "^error:")
        if(current)
            list(APPEND errors "${current}")
        endif()
        set(current "${line}")
    elseif(current AND line MATCHES "^[ \t]+(.*)$")
        string(APPEND current " ${CMAKE_MATCH_1}")
    elseif(current AND NOT line STREQUAL "")
        list(APPEND errors "${current}")
        set(current "")
    endif()
endforeach()

if(current)
    list(APPEND errors "${current}")
endif()

set(unknown "")
set(known "")
set(unmatched ${known_errors})

foreach(line IN LISTS errors)
    set(listed FALSE)

    foreach(pattern IN LISTS known_errors)
        if(line MATCHES "${pattern}")
            set(listed TRUE)
            list(REMOVE_ITEM unmatched "${pattern}")
            break()
        endif()
    endforeach()

    if(listed)
        list(APPEND known "  ${line}")
    else()
        list(APPEND unknown "  ${line}")
    endif()
endforeach()

if(known)
    list(JOIN known "\n" text)
    message("Known errors, still present:\n${text}")
endif()

if(unknown)
    list(JOIN unknown "\n" text)
    message(FATAL_ERROR "lv2_validate reports errors beyond the listed ones:\n${text}")
endif()

if(unmatched)
    list(JOIN unmatched "\n  " text)
    message(FATAL_ERROR "Listed errors that lv2_validate no longer reports; remove them from the list:\n  ${text}")
endif()

if(NOT status EQUAL 0 AND NOT known)
    message(FATAL_ERROR "lv2_validate exited with ${status}:\n${output}")
endif()

message("lv2_validate: no error beyond the listed ones")
