#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"

/** The plug an LFO's cords are pulled from: dragging it starts a drag whose description is the LFO's
    number, in the nearest enclosing drag-and-drop container. */
class SourcePatchPoint : public juce::Component
{
public:
    static constexpr int diameter = 18;

    explicit SourcePatchPoint (int lfoNumber);
    ~SourcePatchPoint() override;

    int getLfoNumber() const noexcept { return lfoNumber; }

    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    juce::SharedResourcePointer<mrv::Palette> palette;
    int lfoNumber;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourcePatchPoint)
};
