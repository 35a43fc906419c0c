# libFuzzer targets (Clang only; not part of the suite): -DMORVANE_FUZZERS=ON.
# Include after the plug-in's targets; tests/fuzz/CMakeLists.txt says how to build and run them.

option(MORVANE_FUZZERS "Build the libFuzzer target for the XML reader (Clang)" OFF)

if(MORVANE_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "MORVANE_FUZZERS needs Clang (-DCMAKE_CXX_COMPILER=clang++).")
    endif()

    add_subdirectory(tests/fuzz)
endif()
