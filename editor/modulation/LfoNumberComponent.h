#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The disc with an LFO's number, green while the engine uses the LFO as a source, pale blue otherwise. */
class LfoNumberComponent : public juce::Component
{
public:
    static constexpr juce::uint32 inUseColour = 0xFF21FF6F;
    static constexpr juce::uint32 idleColour = 0xFFB3C2F2;

    explicit LfoNumberComponent (int number);
    ~LfoNumberComponent() override;

    /** Repaints only when the mark changes. */
    void setInUse (bool);
    bool isInUse() const noexcept { return inUse; }

    /** The disc: the largest square centred in a width x height component. */
    static juce::Rectangle<float> getDiscBounds (int width, int height);

    /** Where the number is written: the disc on whole units, 4 units in on every side (empty when the
        disc is 8 units or less). */
    static juce::Rectangle<int> getTextBounds (juce::Rectangle<float> disc);

    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    int number;
    bool inUse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoNumberComponent)
};
