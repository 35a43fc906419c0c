/*
 * Shows a parameter's value over a knob only while that knob is dragged. The constructor binds the
 * label to the parameter's raw atomic value and registers it as the slider's listener. A drag
 * start loads the value into the text and brings the label forward, and a drag end hides it.
 * update() stores the decimals and rewrites the text only while the label shows, and getTextFor()
 * formats the value, handing the whole job to valueToText when one was given.
 */
#include "editor/ValueDisplayLabel.h"

ValueDisplayLabel::ValueDisplayLabel (juce::Slider& s,
                                      const juce::AudioProcessorValueTreeState& state,
                                      const juce::String& parameterID,
                                      juce::String suffix,
                                      const juce::Colour& textColour,
                                      bool integer,
                                      std::function<juce::String (float)> toText)
    : slider (&s),
      value (state.getRawParameterValue (parameterID)),
      unitSuffix (std::move (suffix)),
      isInteger (integer),
      valueToText (std::move (toText))
{
    // A pop-up of a parameter that does not exist stays empty.
    jassert (value != nullptr);

    // A partly transparent black backing keeps the text readable over the knob's own drawing.
    setColour (juce::Label::backgroundColourId, juce::Colour (0x99000000));
    setColour (juce::Label::textColourId, textColour);
    setFont (juce::Font (12.0f));
    setJustificationType (juce::Justification::centred);

    s.addListener (this);

    // Clicks go through to the knob below.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

ValueDisplayLabel::~ValueDisplayLabel()
{
    // The slider is held through a SafePointer, so when the knob was deleted first this skips the
    // listener removal instead of touching a freed slider.
    if (slider != nullptr)
        slider->removeListener (this);
}

juce::Rectangle<int> ValueDisplayLabel::getBoundsOver (juce::Rectangle<int> knobBounds, int width)
{
    return knobBounds.withSizeKeepingCentre (width, height);
}

void ValueDisplayLabel::update (int decimals)
{
    shownDecimals = decimals;

    if (isVisible())
        showCurrentValue();
}

void ValueDisplayLabel::showCurrentValue()
{
    if (value != nullptr)
        setText (getTextFor (value->load (std::memory_order_relaxed), shownDecimals), juce::dontSendNotification);
}

juce::String ValueDisplayLabel::getTextFor (float v, int decimals) const
{
    if (valueToText)
        return valueToText (v);

    // Example: v = 1.25 with decimals 3 and suffix Hz gives "1.250 Hz"; in integer mode it gives
    // "1 Hz"; with an empty suffix no blank is added.
    const auto number = isInteger ? juce::String (juce::roundToInt (v)) : juce::String (v, decimals);
    return unitSuffix.isEmpty() ? number : number + " " + unitSuffix;
}

void ValueDisplayLabel::sliderValueChanged (juce::Slider*) {}

void ValueDisplayLabel::sliderDragStarted (juce::Slider*)
{
    // The text of the last drag would show until the next refresh.
    showCurrentValue();
    setVisible (true);
    // toFront(false) raises the label above its sibling components without taking the keyboard
    // focus.
    toFront (false);
}

void ValueDisplayLabel::sliderDragEnded (juce::Slider*)
{
    setVisible (false);
}
