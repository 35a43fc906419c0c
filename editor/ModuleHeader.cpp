/*
 * Draws a black strip with a rule in the palette's background colour through its middle; the title
 * label, with its own black background, sits over the rule and hides it where the title is.
 * resized places the label through the static getTitleBounds, so the geometry can be checked
 * without a component.
 */
#include "editor/ModuleHeader.h"

ModuleHeader::ModuleHeader (const juce::String& title, int divisor, bool isCentred)
    : widthDivisor (divisor),
      centred (isCentred)
{
    jassert (divisor > 0);

    titleLabel.setFont (juce::Font (14.0f));
    titleLabel.setColour (juce::Label::textColourId, palette->textColour);
    titleLabel.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    titleLabel.setJustificationType (centred ? juce::Justification::centred : juce::Justification::centredLeft);
    titleLabel.setText (title, juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
}

ModuleHeader::~ModuleHeader() = default;

juce::Rectangle<int> ModuleHeader::getTitleBounds (int width, int height, int divisor, bool isCentred)
{
    // A divisor below 1 breaks the contract; it gets the whole width rather than a division by zero.
    jassert (divisor > 0);
    // Width 300 and divisor 3 give a 100-wide box, placed at x 100 when centred and at 0
    // otherwise.
    const auto titleWidth = juce::jmax (width / juce::jmax (1, divisor), 0);
    return { isCentred ? (width - titleWidth) / 2 : 0, 0, titleWidth, height };
}

juce::Rectangle<int> ModuleHeader::getRuleBounds (int width, int height)
{
    // Height 20 puts the rule at y 9, covering rows 9 and 10.
    return { 0, (height - 2) / 2, width, 2 };
}

void ModuleHeader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (palette->backgroundColour);
    g.fillRect (getRuleBounds (getWidth(), getHeight()));
}

void ModuleHeader::resized()
{
    titleLabel.setBounds (getTitleBounds (getWidth(), getHeight(), widthDivisor, centred));
}
