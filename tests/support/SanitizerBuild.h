#pragma once

// True in builds instrumented with AddressSanitizer or ThreadSanitizer.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define MORVANE_SANITIZED_BUILD 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define MORVANE_SANITIZED_BUILD 1
 #endif
#endif

#ifndef MORVANE_SANITIZED_BUILD
 #define MORVANE_SANITIZED_BUILD 0
#endif
