#pragma once

// openbox on the virtual display of a window test, for the tests of what a window manager changes: where a
// new window goes and whether it gets the keyboard focus.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "tests/support/VirtualDisplay.h"
#include "tests/support/XTestMouse.h"

namespace virtualdisplay
{
/** openbox, started on the display this process runs on, for as long as the object lives. */
class WindowManager
{
public:
    WindowManager()
    {
        // A configuration of its own: none of the user's, no session manager.
        if (! process.start (juce::StringArray { "openbox", "--sm-disable", "--config-file", "/dev/null" }, 0))
            return;

        const XTestMouse display;
        running = display.isAvailable() && pumpUntil ([&display] { return display.hasWindowManager(); });
    }

    ~WindowManager()
    {
        process.kill();
        process.waitForProcessToFinish (5000);
    }

    bool isRunning() const noexcept { return running; }

private:
    juce::ChildProcess process;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (WindowManager)
};

/** A window test's body, run in the child under the virtual display with openbox managing its windows. */
template <typename Body>
void runUnderWindowManager (Body body, const juce::String& screen = "1280x800x24")
{
    runInVirtualDisplay ([&body]
    {
        XTestMouse::ignoreXErrors();
        const WindowManager manager;
        ASSERT_TRUE (manager.isRunning()) << "openbox did not start (scripts/deps.sh installs it)";
        body();
    }, screen);
}
} // namespace virtualdisplay
