#pragma once

// A plain X window that a plug-in's editor is embedded into, as a host's own window is, made with
// Xlib directly on a connection of its own: this program's JUCE stays out of the plug-in's way.
// Kept apart from JUCE's headers (X11's macros clash with them).

#include <cstdint>

class X11ParentWindow
{
public:
    /** Whether the test installs an X error handler that ignores every error, as most hosts have one
        of their own; without it, errors go to whatever handler is installed (Xlib's own ends the
        process). */
    enum class ErrorHandling
    {
        ignoreErrors,
        leaveHandlerAlone
    };

    explicit X11ParentWindow (ErrorHandling = ErrorHandling::ignoreErrors, int width = 900, int height = 600);
    ~X11ParentWindow();

    X11ParentWindow (const X11ParentWindow&) = delete;
    X11ParentWindow& operator= (const X11ParentWindow&) = delete;

    bool isShown() const noexcept { return display != nullptr && window != 0; }

    /** The window's ID as a host hands it over (ui:parent, an IPlugView's parent). */
    void* nativeHandle() const noexcept { return reinterpret_cast<void*> (window); }

    /** The ID of a window this connection made and destroyed again: it names no window. */
    void* destroyedWindowHandle();

    /** Sends a request on this connection that the X server refuses (a window that does not exist),
        and waits for the answer. */
    void sendFailingRequest();

    /** The size the X server gives the first child window (the plug-in's), 0 x 0 when there is none. */
    bool childSize (int& width, int& height) const;

    /** Waits until the X server has handled this connection's requests. */
    void sync();

    /** A host's own X error handler, which counts the errors that reach it. */
    static void installCountingErrorHandler();
    static int getCountedErrors();

    /** Whether that handler is the one installed now. */
    static bool isCountingErrorHandlerInstalled();

private:
    void* display = nullptr;
    std::uintptr_t window = 0;
};
