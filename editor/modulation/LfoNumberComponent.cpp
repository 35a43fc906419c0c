/*
 * Paints an LFO's number on a two-tone disc whose colour marks whether the LFO is in use, and
 * setInUse() stores that mark and repaints when it changes.
 */
#include "editor/modulation/LfoNumberComponent.h"

LfoNumberComponent::LfoNumberComponent (int n)
    : number (n)
{
}

LfoNumberComponent::~LfoNumberComponent() = default;

void LfoNumberComponent::setInUse (bool isNowInUse)
{
    // std::exchange returns the old flag, so setting the same value twice repaints nothing.
    if (std::exchange (inUse, isNowInUse) != isNowInUse)
        repaint();
}

juce::Rectangle<float> LfoNumberComponent::getDiscBounds (int width, int height)
{
    const auto side = (float) juce::jmin (width, height);
    // Example: a 30 x 20 component gives a disc of side 20 at (5, 0).
    return { ((float) width - side) / 2.0f, ((float) height - side) / 2.0f, side, side };
}

juce::Rectangle<int> LfoNumberComponent::getTextBounds (juce::Rectangle<float> disc)
{
    const auto side = juce::roundToInt (disc.getWidth());
    return juce::Rectangle<int> (juce::roundToInt (disc.getX()), juce::roundToInt (disc.getY()), side, side).reduced (4);
}

void LfoNumberComponent::paint (juce::Graphics& g)
{
    const auto colour = juce::Colour (inUse ? inUseColour : idleColour);
    const auto disc = getDiscBounds (getWidth(), getHeight());

    g.setColour (colour);
    g.fillEllipse (disc);
    // The inner disc, 2 units in, is the same hue at brightness 0.6, which leaves a brighter rim.
    g.setColour (colour.withBrightness (0.6f));
    g.fillEllipse (disc.reduced (2.0f));

    g.setColour (juce::Colours::black);
    g.drawFittedText (juce::String (number), getTextBounds (disc), juce::Justification::centred, 1, 0.0f);
}
