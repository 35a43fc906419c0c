#pragma once

#include "editor/MrvLook.h"
#include "editor/Palette.h"

/** The look of the modulation-depth knobs: a flat knob with a black track, the value arc in the knob's
    fill colour and a plain centre disc, no pointer. Shared through juce::SharedResourcePointer<MrvModsLook>. */
class MrvModsLook : public MrvLook
{
public:
    MrvModsLook();
    ~MrvModsLook() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    juce::SharedResourcePointer<mrv::Palette> palette;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MrvModsLook)
};
