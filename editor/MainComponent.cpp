#include "editor/MainComponent.h"

#include "processor/PluginProcessor.h"

MainComponent::MainComponent (MorvaneAudioProcessor& p)
    : processor (p)
{
    juce::ignoreUnused (processor);
}

MainComponent::~MainComponent() = default;
