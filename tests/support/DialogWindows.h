#pragma once

// What the window tests of the presets bar's dialogs share: the dialogs the bar opens, found among JUCE's
// top-level windows.

#include <juce_gui_basics/juce_gui_basics.h>

namespace dialogtest
{
/** The shown top-level window of type T (an alert, JUCE's file chooser), or null. */
template <typename T>
T* shownWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<T*> (juce::TopLevelWindow::getTopLevelWindow (i)); window != nullptr && window->isShowing())
            return window;

    return nullptr;
}

inline juce::AlertWindow* shownAlert()                { return shownWindow<juce::AlertWindow>(); }
inline juce::FileChooserDialogBox* shownFileChooser() { return shownWindow<juce::FileChooserDialogBox>(); }
} // namespace dialogtest
