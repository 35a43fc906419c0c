#include "editor/MrvModsLook.h"

MrvModsLook::MrvModsLook() = default;

MrvModsLook::~MrvModsLook() = default;

void MrvModsLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto knob = getKnobGeometry (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);

    fillKnobSegment (g, knob.box, rotaryStartAngle, rotaryEndAngle, juce::Colours::black);
    fillKnobSegment (g, knob.box, rotaryStartAngle, knob.angle, getKnobFillColour (slider).withMultipliedAlpha (arcAlpha));

    // The outline, in the disc's colour, widens it by a unit so no sliver of the arc shows around it.
    const auto centreRadius = 0.4f * knob.radius;
    fillDisc (g, knob.centre, centreRadius, palette->backgroundColour);
    g.drawEllipse (juce::Rectangle<float> (2.0f * centreRadius, 2.0f * centreRadius).withCentre (knob.centre), 2.0f);
}
