// Runtime options of the sanitizer builds, read by the sanitizer runtimes at start-up, so the
// test program (and every child it starts) runs the same way from ctest, a shell or a debugger.

#include "tests/support/SanitizerBuild.h"

#if defined(__SANITIZE_THREAD__)
 #define MORVANE_TSAN_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define MORVANE_TSAN_BUILD 1
 #endif
#endif

#if MORVANE_SANITIZED_BUILD

extern "C"
{
#if MORVANE_TSAN_BUILD
const char* __tsan_default_options()
{
    return "suppressions=" MORVANE_SOURCE_DIR "/tests/sanitizers/tsan-suppressions.txt:second_deadlock_stack=1";
}
#else
const char* __asan_default_options()
{
    return "detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1";
}

const char* __lsan_default_options()
{
    return "suppressions=" MORVANE_SOURCE_DIR "/tests/sanitizers/lsan-suppressions.txt";
}
#endif

const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}
}

#endif
