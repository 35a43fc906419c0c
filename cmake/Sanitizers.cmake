# Sanitizer builds of everything: the plug-in's shared code, the VST3 module and the tests.
#   -DMORVANE_ASAN_UBSAN=ON   AddressSanitizer and UndefinedBehaviorSanitizer (any error fails)
#   -DMORVANE_TSAN=ON         ThreadSanitizer
# Include before any target is defined. The test program sets the runtime options and the
# suppressions itself (tests/support/SanitizerDefaults.cpp), so no environment is needed.

option(MORVANE_ASAN_UBSAN "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(MORVANE_TSAN "Build with ThreadSanitizer" OFF)

if(MORVANE_ASAN_UBSAN AND MORVANE_TSAN)
    message(FATAL_ERROR "MORVANE_ASAN_UBSAN and MORVANE_TSAN cannot be combined; use two build folders.")
endif()

if(MORVANE_ASAN_UBSAN)
    set(morvane_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(MORVANE_TSAN)
    set(morvane_sanitizer_flags -fsanitize=thread)
endif()

if(morvane_sanitizer_flags)
    add_compile_options(${morvane_sanitizer_flags} -fno-omit-frame-pointer -g)
    add_link_options(${morvane_sanitizer_flags})

    # Timings and the allocation count mean nothing under a sanitizer.
    set(MORVANE_BUILD_BENCH OFF CACHE BOOL "Build the benchmark program" FORCE)
endif()
