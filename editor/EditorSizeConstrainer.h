#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor window's size limits: a fixed ratio, a minimum, a maximum of a whole number of designs, and
    the screen the editor is on (the display's user area): no size larger than the largest of the ratio that
    fits there, and, while the user drags an edge, none that takes that edge off the screen. Without a
    display (headless) only the fixed limits hold. */
class EditorSizeConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    struct Limits
    {
        double aspectRatio;
        int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
    };

    EditorSizeConstrainer (juce::Component& editor, Limits);

    /** The user area of the display the editor is on, or of the main display while it is not on one; empty
        without a display. */
    juce::Rectangle<int> getScreenArea() const;

    /** The largest size of limits' ratio within area and limits' maximum, and no smaller than their minimum. */
    static juce::Rectangle<int> largestWithin (juce::Rectangle<int> area, const Limits&);

    /** Takes the limits of the screen the editor is on now; hosts read the maximum from here. */
    void followScreen();

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    void resizeStart() override;

private:
    juce::Component& editor;
    const Limits fixedLimits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSizeConstrainer)
};
