#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/EditorSizeConstrainer.h"
#include "editor/MainComponent.h"

class MorvaneAudioProcessor;

class MorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int designWidth = 900;
    static constexpr int designHeight = 600;
    static constexpr double aspectRatio = 1.5;
    static constexpr int minimumWidth = 112;
    static constexpr int minimumHeight = 75;
    /** The largest size is this many times the design: the software renderer cannot draw an image
        of any size a host asks for. Stored sizes beyond it are treated as corrupt. */
    static constexpr int maximumStoredScale = 8;
    static constexpr int maximumWidth = designWidth * maximumStoredScale;
    static constexpr int maximumHeight = designHeight * maximumStoredScale;
    static constexpr EditorSizeConstrainer::Limits sizeLimits { aspectRatio, minimumWidth, minimumHeight, maximumWidth, maximumHeight };

    explicit MorvaneAudioProcessorEditor (MorvaneAudioProcessor&);
    ~MorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** The size a new editor opens at, from the stored width and height; a size larger than screen (the user
        area of the display it opens on; empty when unknown) gives the largest that fits there. */
    static juce::Rectangle<int> initialSize (const juce::PropertySet* settings,
                                             const juce::String& widthKey,
                                             const juce::String& heightKey,
                                             juce::Rectangle<int> screen = {});

    MainComponent& getMainComponent() noexcept { return mainComponent; }

private:
    MorvaneAudioProcessor& morvaneProcessor;
    EditorSizeConstrainer sizeConstrainer { *this, sizeLimits };
    MainComponent mainComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvaneAudioProcessorEditor)
};
