#pragma once

// Tests that need a real window and a real mouse run themselves again in a child process under
// xvfb-run, so CTest needs no display of its own: the parent starts the child and checks its result,
// the child (marked by an environment variable) does the work.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/support/XTestMouse.h"

#include <cstdlib>

namespace virtualdisplay
{
constexpr const char* childVariable = "MORVANE_XVFB_CHILD";

/** True in the child that runs under the virtual display. */
inline bool isChild()
{
    return std::getenv (childVariable) != nullptr;
}

/** Runs the one test testName in a child under xvfb-run with a screen of the given size (such as
    "1280x800x24") and expects it to pass. */
inline void expectPassesUnderVirtualDisplay (const juce::String& testName, const juce::String& screen)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // One virtual display at a time: two xvfb-run -a started together by a parallel CTest can pick the
    // same display number, and one of them fails.
    juce::InterProcessLock displayLock ("MorvaneVirtualDisplay");
    ASSERT_TRUE (displayLock.enter (300000));

    setenv (childVariable, "1", 1);

    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray { "xvfb-run", "-a", "-s", "-screen 0 " + screen, self,
                                                          "--gtest_filter=" + testName });
    unsetenv (childVariable);
    ASSERT_TRUE (started) << "xvfb-run did not start";

    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);

    EXPECT_EQ (child.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
}

/** The body of a window test: run in the child under the virtual display, started from the parent. */
template <typename Body>
void runInVirtualDisplay (Body body, const juce::String& screen = "1280x800x24")
{
    if (isChild())
    {
        body();
        return;
    }

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    expectPassesUnderVirtualDisplay (juce::String (test->test_suite_name()) + "." + test->name(), screen);
}

inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until done() or, on a slow machine, at most a few seconds. */
template <typename Condition>
bool pumpUntil (Condition done)
{
    for (int i = 0; i < 250 && ! done(); ++i)
        pumpMessages (20);

    return done();
}

/** A left click at p in physical screen pixels. A pop-up menu sees the button only when its 20 Hz
    poll finds it down, so the press is held for several polls: a short one is missed on a busy
    machine. */
inline void click (XTestMouse& mouse, juce::Point<int> p)
{
    mouse.moveTo (p.x, p.y);
    pumpMessages (100);
    mouse.pressLeft();
    pumpMessages (250);
    mouse.releaseLeft();
}

/** Opens component as a window of its own at topLeft and waits until it shows. */
inline bool showOnDesktop (juce::Component& component, juce::Point<int> topLeft = { 40, 40 })
{
    component.setTopLeftPosition (topLeft);
    component.addToDesktop (0);
    component.setVisible (true);

    const auto shown = pumpUntil ([&component] { return component.isShowing() && component.getPeer() != nullptr; });
    pumpMessages (200);
    return shown;
}
} // namespace virtualdisplay
