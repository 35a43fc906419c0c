/*
 * Drives an X display through the XTest extension for window tests. It fakes pointer motion,
 * left-button clicks and key strokes, finds windows on the screen and reads their pixels. The
 * constructor opens the default display and keeps the connection only when XTest is there. Every
 * other method uses that connection as it stands.
 */
#include "tests/support/XTestMouse.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>

namespace
{
Display* asDisplay (void* d) { return static_cast<Display*> (d); }

// Returning here replaces Xlib's default handler, which would end the process on a protocol error.
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

void XTestMouse::ignoreXErrors()
{
    // The handler is process-wide, so it covers every connection, including JUCE's own.
    XSetErrorHandler (ignoreError);
}

XTestMouse::XTestMouse()
{
    // The handler is installed before anything can fail, so errors from later requests do not end
    // the test.
    ignoreXErrors();

    auto* d = XOpenDisplay (nullptr);

    if (d == nullptr)
        return;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    // Without XTest no events can be faked, so the connection is closed and display stays null.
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
    // Screen -1 means the screen the pointer is on. Each method flushes so the event is sent at
    // once rather than left in Xlib's buffer.
    XTestFakeMotionEvent (asDisplay (display), -1, x, y, CurrentTime);
    XFlush (asDisplay (display));
}

void XTestMouse::pressLeft()
{
    XTestFakeButtonEvent (asDisplay (display), 1, True, CurrentTime);
    XFlush (asDisplay (display));
}

void XTestMouse::releaseLeft()
{
    XTestFakeButtonEvent (asDisplay (display), 1, False, CurrentTime);
    XFlush (asDisplay (display));
}

bool XTestMouse::findPopupWindow (ScreenArea& area) const
{
    auto* d = asDisplay (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return false;

    bool found = false;

    // Stacking order runs bottom to top.
    for (unsigned int i = count; i-- > 0 && ! found;)
    {
        XWindowAttributes attributes;

        // Override-redirect windows are placed without the window manager's help, as pop-up menus
        // are.
        if (XGetWindowAttributes (d, children[i], &attributes) != 0
            && attributes.map_state == IsViewable && attributes.override_redirect
            && attributes.x + attributes.width > 0 && attributes.y + attributes.height > 0) // not a window manager's hidden one
        {
            area = { attributes.x, attributes.y, attributes.width, attributes.height };
            found = true;
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

bool XTestMouse::findWindow (void* nativeHandle, ScreenArea& area) const
{
    auto* d = asDisplay (display);
    const auto window = (Window) reinterpret_cast<std::uintptr_t> (nativeHandle);
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0, y = 0;

    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the origin is translated to root coordinates.
    if (XGetWindowAttributes (d, window, &attributes) == 0 || attributes.map_state != IsViewable
        || ! XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &x, &y, &child))
        return false;

    area = { x, y, attributes.width, attributes.height };
    return true;
}

std::vector<std::uint32_t> XTestMouse::readScreen (const ScreenArea& area) const
{
    auto* d = asDisplay (display);
    // Returns null when the area does not lie on the screen.
    auto* image = XGetImage (d, DefaultRootWindow (d), area.x, area.y, (unsigned int) area.width, (unsigned int) area.height,
                             AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::vector<std::uint32_t> pixels;
    pixels.reserve ((size_t) (area.width * area.height));

    // The virtual display's default visual keeps eight bits per channel in 0xRRGGBB.
    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x)
            pixels.push_back ((std::uint32_t) XGetPixel (image, x, y) & 0xffffffu);

    XDestroyImage (image);
    return pixels;
}

void XTestMouse::typeKey (unsigned long keysym)
{
    auto* d = asDisplay (display);
    const auto code = XKeysymToKeycode (d, (KeySym) keysym);

    // Zero means no key produces this keysym in the current keyboard map.
    if (code == 0)
        return;

    XTestFakeKeyEvent (d, code, True, CurrentTime);
    XTestFakeKeyEvent (d, code, False, CurrentTime);
    XFlush (d);
}

void XTestMouse::typeText (const char* text)
{
    auto* d = asDisplay (display);
    const auto shift = XKeysymToKeycode (d, XK_Shift_L);

    for (auto* c = text; *c != 0; ++c)
    {
        const auto ch = (unsigned char) *c;
        // Upper-case letters and '_' are sent with Shift held, '_' as shifted minus. For example,
        // 'A' becomes Shift plus the 'a' key.
        const bool shifted = std::isupper (ch) || ch == '_';
        // Other characters use their own code as the keysym.
        const auto keysym = ch == ' ' ? (KeySym) XK_space : ch == '_' ? (KeySym) XK_minus : (KeySym) std::tolower (ch);

        if (shifted)
            XTestFakeKeyEvent (d, shift, True, CurrentTime);

        typeKey (keysym);

        if (shifted)
            XTestFakeKeyEvent (d, shift, False, CurrentTime);

        XFlush (d);
    }
}

bool XTestMouse::hasWindowManager() const
{
    auto* d = asDisplay (display);
    // Passing True returns None when the atom was never created, which means no window manager has
    // set it.
    const auto check = XInternAtom (d, "_NET_SUPPORTING_WM_CHECK", True);

    if (check == None)
        return false;

    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    // The check succeeds only when the root's property holds exactly one window.
    const bool found = XGetWindowProperty (d, DefaultRootWindow (d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                           &count, &remaining, &data) == Success
                    && type == XA_WINDOW && count == 1;

    if (data != nullptr)
        XFree (data);

    return found;
}

