#pragma once

/**
    Keeps a failing X request of the plug-in's own windows from ending the host.

    A plug-in's JUCE installs no X error handler (only a standalone JUCE program does), and Xlib's
    handler is one for the whole process: an error on JUCE's display connection (a parent window
    the host has destroyed, an atom only a window manager makes) reached the host's handler or
    Xlib's default one, both of which end the process (Xlib's exits, GTK 2's aborts). While one of
    these objects lives, a handler of the plug-in's own ignores the errors of JUCE's connection and
    passes every other one to the handler it replaced.

    Made and destroyed on JUCE's message thread. When the last one goes, the requests sent so far
    are synchronised first (their errors arrive while the handler is still in place), and the
    handler it replaced is put back.
*/
class Lv2XErrorHandler
{
public:
    Lv2XErrorHandler();
    ~Lv2XErrorHandler();

    /** False when JUCE has no X display (no window can be made). */
    static bool hasDisplay();

    /** Waits until the X server has handled every request sent on JUCE's connection, so that their
        errors reach the handler now. */
    static void synchronise();

    Lv2XErrorHandler (const Lv2XErrorHandler&) = delete;
    Lv2XErrorHandler& operator= (const Lv2XErrorHandler&) = delete;
};
