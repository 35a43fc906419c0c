# The engine turns plain records into audio and knows nothing of the processor or the editor:
# no file under ENGINE_DIR may include from processor/ or editor/, nor a JUCE module other than
# juce_core and juce_audio_basics. Run at configure time and as a test:
#   cmake -DENGINE_DIR=<dir> -P CheckEngineIncludes.cmake

if(NOT ENGINE_DIR)
    message(FATAL_ERROR "CheckEngineIncludes: ENGINE_DIR is not set")
endif()

file(GLOB_RECURSE engine_files "${ENGINE_DIR}/*.h" "${ENGINE_DIR}/*.cpp")
set(offenders "")

foreach(file IN LISTS engine_files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")

    foreach(line IN LISTS includes)
        if(line MATCHES "(processor|editor)/"
           OR (line MATCHES "<juce_" AND NOT line MATCHES "<juce_(core|audio_basics)/"))
            list(APPEND offenders "  ${file}: ${line}")
        endif()
    endforeach()
endforeach()

if(offenders)
    list(JOIN offenders "\n" text)
    message(FATAL_ERROR "engine/ includes what it must not see:\n${text}")
endif()
