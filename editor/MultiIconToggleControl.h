#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace vesk::gui
{
/** Shows a choice parameter as one icon per value; a click steps to the next value, wrapping to the first.
    A click is one gesture-wrapped write of the parameter; update() follows the parameter's own value, which
    a host write reaches at once (the state's tree only catches up on its own timer). */
class MultiIconToggleControl : public juce::Component
{
public:
    MultiIconToggleControl (const juce::String& parameterID, juce::AudioProcessorValueTreeState& apvts);
    ~MultiIconToggleControl() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Appends the icon of the next value, decoded from image data (an SVG document). Data that does not
        decode keeps its value's place and shows nothing. */
    void add_image (const void* data, size_t size);

    /** Shows the parameter's current value (truncated to an integer) when an icon stands for it; repaints
        only when the icon changes. */
    void update();

    /** Writes the value shown into the parameter, as one complete edit for the host. */
    void set_parameter_from_state();

    int getIndex() const noexcept { return index; }

private:
    /** Catches the clicks over the whole control and draws nothing. */
    class TransparentButton : public juce::TextButton
    {
    public:
        void paint (juce::Graphics&) override {}
    };

    void stepToNextIcon();

    std::vector<std::unique_ptr<juce::Drawable>> icons;
    TransparentButton button;
    int index = 0;
    juce::String parameterID;
    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<float>* value;
    bool isClicking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiIconToggleControl)
};
} // namespace vesk::gui
