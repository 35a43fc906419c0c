#pragma once

#include <cstdint>
#include <vector>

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

    /** The error handler alone, for a test that opens windows without moving the mouse. */
    static void ignoreXErrors();

    /** False without a display or without the XTest extension. */
    bool isAvailable() const noexcept { return display != nullptr; }

    /** Moves the pointer to a point in physical screen pixels. */
    void moveTo (int x, int y);

    void pressLeft();
    void releaseLeft();

    struct ScreenArea
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    /** Where the topmost shown window that bypasses the window manager lies (a pop-up menu, which no
        component of the test's own can reach when another copy of JUCE opened it); false when none shows. */
    bool findPopupWindow (ScreenArea&) const;

    /** Where the X server shows a window (a peer's native handle), in root coordinates; false when it is not
        shown. A window manager may place a window elsewhere than the program asked. */
    bool findWindow (void* nativeHandle, ScreenArea&) const;

    /** What the screen shows in area, row by row, each pixel as 0xRRGGBB; empty when it cannot be read. */
    std::vector<std::uint32_t> readScreen (const ScreenArea&) const;

    /** Presses and releases the key of an X keysym (XK_Escape, XK_Return, 'a'...), on whatever window has
        the keyboard focus. */
    void typeKey (unsigned long keysym);

    /** Types text of letters, digits, '_' and ' ', one key after the other. */
    void typeText (const char* text);

    /** True once a window manager that follows the desktop's conventions (openbox) runs on the display. */
    bool hasWindowManager() const;

private:
    void* display = nullptr;
};
