/*
 * Implements the test host's parent window on its own Xlib connection. The constructor opens the
 * connection, may install an error handler that ignores errors, then creates and maps a window and
 * waits for the server. The other methods assume the connection opened; they make a stale window
 * ID, provoke a server error with it, read the child's size, and manage a process-wide counting
 * error handler.
 */
#include "tests/host/X11ParentWindow.h"

#include <X11/Xlib.h>

namespace
{
Display* asDisplay (void* display) { return static_cast<Display*> (display); }

// Shared by every connection in the process, as Xlib keeps one error handler per process; reset
// each time the counting handler is installed.
int countedErrors = 0;

int countError (Display*, XErrorEvent*)
{
    ++countedErrors;
    return 0;
}
} // namespace

X11ParentWindow::X11ParentWindow (ErrorHandling errors, int width, int height)
{
    auto* d = XOpenDisplay (nullptr);
    display = d;

    // Without a display, display stays null and window 0, so isShown reports false and the
    // destructor does nothing.
    if (d == nullptr)
        return;

    // A plug-in's windows ask for atoms only a window manager makes: without a handler of the
    // host's, Xlib's default one ends the process at the first error.
    if (errors == ErrorHandling::ignoreErrors)
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    const auto screen = DefaultScreen (d);
    window = XCreateSimpleWindow (d, RootWindow (d, screen), 20, 20, (unsigned) width, (unsigned) height, 0,
                                  BlackPixel (d, screen), BlackPixel (d, screen));
    XMapWindow (d, window);
    XSync (d, False);
}

X11ParentWindow::~X11ParentWindow()
{
    if (display != nullptr)
    {
        XDestroyWindow (asDisplay (display), window);
        XCloseDisplay (asDisplay (display));
    }
}

void* X11ParentWindow::destroyedWindowHandle()
{
    auto* d = asDisplay (display);
    const auto screen = DefaultScreen (d);
    const auto gone = XCreateSimpleWindow (d, RootWindow (d, screen), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (d, gone);
    XSync (d, False);
    return reinterpret_cast<void*> (gone);
}

void X11ParentWindow::sendFailingRequest()
{
    auto* d = asDisplay (display);
    XMapWindow (d, (Window) reinterpret_cast<std::uintptr_t> (destroyedWindowHandle()));
    // Waiting here lets the server's refusal reach the installed error handler before this
    // returns.
    XSync (d, False);
}

bool X11ParentWindow::childSize (int& width, int& height) const
{
    auto* d = asDisplay (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    width = height = 0;

    if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
        return false;

    bool found = false;

    if (count > 0)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (d, children[0], &attributes) != 0)
        {
            width = attributes.width;
            height = attributes.height;
            found = true;
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

void X11ParentWindow::sync()
{
    XSync (asDisplay (display), False);
}

void X11ParentWindow::installCountingErrorHandler()
{
    countedErrors = 0;
    XSetErrorHandler (countError);
}

int X11ParentWindow::getCountedErrors()
{
    return countedErrors;
}

bool X11ParentWindow::isCountingErrorHandlerInstalled()
{
    // XSetErrorHandler returns the handler it replaces, so the counting one is swapped in just to
    // read the current one, which is then put back.
    const auto current = XSetErrorHandler (countError);
    XSetErrorHandler (current);
    return current == countError;
}
