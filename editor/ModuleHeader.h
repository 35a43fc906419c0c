#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"

/** A panel's title bar: a black strip with a thin rule through its middle and the title in a black box
    on the rule, at the left end or centred. The title box is the header's width divided by widthDivisor. */
class ModuleHeader : public juce::Component
{
public:
    /** widthDivisor must be positive. */
    ModuleHeader (const juce::String& title, int widthDivisor, bool centred);
    ~ModuleHeader() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The title box in a header of the given size (integer divisions truncate); widthDivisor must be positive. */
    static juce::Rectangle<int> getTitleBounds (int width, int height, int widthDivisor, bool centred);

    /** The rule across a header of the given size: two units high, in the vertical middle. */
    static juce::Rectangle<int> getRuleBounds (int width, int height);

private:
    juce::SharedResourcePointer<mrv::Palette> palette;
    juce::Label titleLabel;
    int widthDivisor;
    bool centred;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleHeader)
};
