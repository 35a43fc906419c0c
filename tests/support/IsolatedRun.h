#pragma once

// Runs hostile input in a fresh copy of the test program, under a watchdog, so that a crash,
// a stack overflow, a sanitizer report or an endless loop fails the one test instead of the run.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <unistd.h>

namespace isolated
{
/** Long enough for the slowest sanitizer build; only a hang ever waits for it. */
constexpr unsigned watchdogSeconds = 120;

/** In the child: arms the watchdog, runs the body and reports its checks through the exit code. */
[[noreturn]] inline void runChild (const std::function<void()>& body)
{
    ::alarm (watchdogSeconds);
    body();
    std::fflush (nullptr);
    std::_Exit (::testing::Test::HasFailure() ? 1 : 0);
}
} // namespace isolated

/** Passes when the body returns, within the watchdog's time, with all its checks passed. */
#define EXPECT_COMPLETES_ISOLATED(...) \
    EXPECT_EXIT (::isolated::runChild (__VA_ARGS__), ::testing::ExitedWithCode (0), "")
