/*
 * Moves the pointer and presses the left button through the XTest extension. The constructor keeps
 * the display only when it opens and offers XTest.
 */
#include "tests/XTestMouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }

int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

XTestMouse::XTestMouse()
{
    XSetErrorHandler (ignoreError);

    // nullptr opens the display named by the DISPLAY environment variable.
    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        return;
    }

    display = d;
}

XTestMouse::~XTestMouse()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void XTestMouse::moveTo (int x, int y)
{
    // Screen -1 means the current screen; the flush sends the event at once.
    XTestFakeMotionEvent (asDisplay (display), -1, x, y, CurrentTime);
    XFlush (asDisplay (display));
}

void XTestMouse::pressLeft()
{
    // Button 1 is the left button.
    XTestFakeButtonEvent (asDisplay (display), 1, True, CurrentTime);
    XFlush (asDisplay (display));
}

void XTestMouse::releaseLeft()
{
    XTestFakeButtonEvent (asDisplay (display), 1, False, CurrentTime);
    XFlush (asDisplay (display));
}
