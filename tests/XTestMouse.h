#pragma once

// A real mouse on the X display the process runs on (XTest extension), for tests under a virtual
// display. Kept apart from JUCE's headers: X11's macros clash with them.
class XTestMouse
{
public:
    /** Also installs an X error handler that ignores errors, as a host does: a plug-in's windows ask for
        window-manager atoms that a bare virtual display lacks, and Xlib's own handler ends the process. */
    XTestMouse();
    ~XTestMouse();

    XTestMouse (const XTestMouse&) = delete;
    XTestMouse& operator= (const XTestMouse&) = delete;

    /** False without a display or without the XTest extension. */
    bool isAvailable() const noexcept { return display != nullptr; }

    /** Moves the pointer to a point in physical screen pixels. */
    void moveTo (int x, int y);

    void pressLeft();
    void releaseLeft();

private:
    void* display = nullptr;
};
