#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** The small dark label shown over a knob while it is dragged, with the parameter's value and unit.
    It listens to its knob only for the drag's start, where it takes the value and shows, and the drag's
    end; while it shows, its owner refreshes the text with update(). */
class ValueDisplayLabel : public juce::Label,
                          public juce::Slider::Listener
{
public:
    static constexpr int defaultWidth = 60;
    static constexpr int height = 16;

    /** Shows the raw value of the parameter parameterID, rounded to an integer when isInteger, followed by
        a blank and unitSuffix (when not empty); valueToText, when given, makes the whole text instead. */
    ValueDisplayLabel (juce::Slider& slider,
                       const juce::AudioProcessorValueTreeState& state,
                       const juce::String& parameterID,
                       juce::String unitSuffix,
                       const juce::Colour& textColour,
                       bool isInteger,
                       std::function<juce::String (float)> valueToText = {});

    ~ValueDisplayLabel() override;

    /** The pop-up's bounds over a knob: width x 16, centred (integer divisions truncate). */
    static juce::Rectangle<int> getBoundsOver (juce::Rectangle<int> knobBounds, int width = defaultWidth);

    /** Takes the parameter's current value into the text, with this many decimals from now on; the text
        stays as it is while hidden. A drag shows the value at once, with the decimals of the last update. */
    void update (int decimals);

    /** The text shown for value, refreshed with this many decimals. */
    juce::String getTextFor (float value, int decimals) const;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

private:
    void showCurrentValue();

    juce::Component::SafePointer<juce::Slider> slider;
    std::atomic<float>* value;
    juce::String unitSuffix;
    bool isInteger;
    std::function<juce::String (float)> valueToText;
    int shownDecimals = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueDisplayLabel)
};
