#include "editor/MrvLook.h"

#include <BinaryData.h>

MrvLook::MrvLook()
    : typeface (juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf,
                                                         (size_t) BinaryData::RobotoMedium_ttfSize))
{
}

MrvLook::~MrvLook() = default;

void MrvLook::setDefaultLook (juce::LookAndFeel* look)
{
    juce::LookAndFeel::setDefaultLookAndFeel (look);
    juce::Typeface::clearTypefaceCache();
}

MrvLook::KnobGeometry MrvLook::getKnobGeometry (int x, int y, int width, int height,
                                                float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle)
{
    const auto radius = (float) (juce::jmin (width / 2, height / 2) - 2);
    const juce::Point<float> centre ((float) x + 0.5f * (float) width, (float) y + 0.5f * (float) height);

    return { centre,
             radius,
             { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius },
             rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle) };
}

juce::Colour MrvLook::getKnobFillColour (const juce::Slider& slider)
{
    return slider.findColour (juce::Slider::rotarySliderFillColourId)
        .withAlpha ((juce::uint8) (slider.isEnabled() ? 255 : 128));
}

void MrvLook::fillKnobSegment (juce::Graphics& g, juce::Rectangle<float> box, float fromRadians, float toRadians, juce::Colour colour)
{
    juce::Path segment;
    segment.addPieSegment (box, fromRadians, toRadians, 0.2f);
    g.setColour (colour);
    g.fillPath (segment);
}

void MrvLook::fillDisc (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

juce::Typeface::Ptr MrvLook::getTypefaceForFont (const juce::Font& font)
{
    return typeface != nullptr ? typeface : juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void MrvLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                    bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    constexpr float cornerSize = 6.0f;
    const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
    const auto curveLeft = ! button.isConnectedOnLeft();
    const auto curveRight = ! button.isConnectedOnRight();

    juce::Path body;
    body.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize, cornerSize,
                              curveLeft, curveRight, curveLeft, curveRight);

    g.setColour (shouldDrawButtonAsDown ? backgroundColour.withMultipliedBrightness (0.7f) : backgroundColour);
    g.fillPath (body);

    g.setColour (button.findColour (juce::ComboBox::outlineColourId));
    g.strokePath (body, juce::PathStrokeType (1.0f));
}

void MrvLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    constexpr auto twelveOClock = juce::MathConstants<float>::twoPi;

    const auto knob = getKnobGeometry (x, y, width, height, sliderPosProportional, rotaryStartAngle, rotaryEndAngle);
    const auto fill = getKnobFillColour (slider);
    const auto track = slider.findColour (juce::Slider::backgroundColourId);

    fillKnobSegment (g, knob.box, rotaryStartAngle, rotaryEndAngle, track);

    if ((bool) slider.getProperties().getWithDefault (bipolarProperty, false))
    {
        const auto belowMiddle = slider.valueToProportionOfLength (slider.getValue()) < 0.5;
        fillKnobSegment (g, knob.box, belowMiddle ? knob.angle : twelveOClock, belowMiddle ? twelveOClock : knob.angle,
                         fill.withMultipliedAlpha (arcAlpha));
    }
    else
    {
        fillKnobSegment (g, knob.box, rotaryStartAngle, knob.angle, fill.withMultipliedAlpha (arcAlpha));
    }

    fillDisc (g, knob.centre, 0.8f * knob.radius, juce::Colours::black);

    // Disabled, the half-transparent fill lets the darkened track colour through.
    fillDisc (g, knob.centre, 0.6f * knob.radius, track.withMultipliedBrightness (0.7f));
    fillDisc (g, knob.centre, 0.6f * knob.radius, fill);

    juce::Path pointer;
    pointer.addLineSegment ({ 0.0f, 0.0f, 0.0f, -0.6f * knob.radius }, 0.1f * knob.radius);
    g.setColour (juce::Colours::black);
    g.fillPath (pointer, juce::AffineTransform::rotation (knob.angle).translated (knob.centre));
}
