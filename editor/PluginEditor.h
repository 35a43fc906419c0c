#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/MainComponent.h"

class MorvaneAudioProcessor;

class MorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 900;
    static constexpr int designHeight = 600;
    static constexpr double aspectRatio = 1.5;
    static constexpr int minimumWidth = 112;
    /** Stored sizes beyond this many times the design are treated as corrupt. */
    static constexpr int maximumStoredScale = 8;

    explicit MorvaneAudioProcessorEditor (MorvaneAudioProcessor&);
    ~MorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The size a new editor opens at, from the stored width and height. */
    static juce::Rectangle<int> initialSize (const juce::PropertySet* settings,
                                             const juce::String& widthKey,
                                             const juce::String& heightKey);

    MainComponent& getMainComponent() noexcept { return mainComponent; }

private:
    MorvaneAudioProcessor& morvaneProcessor;
    MainComponent mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessorEditor)
};
