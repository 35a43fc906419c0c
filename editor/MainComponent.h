#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MorvaneAudioProcessor;

/** The editor's 900 x 600 root component; the editor scales it to the window. */
class MainComponent : public juce::Component
{
public:
    explicit MainComponent (MorvaneAudioProcessor&);
    ~MainComponent() override;

private:
    MorvaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
