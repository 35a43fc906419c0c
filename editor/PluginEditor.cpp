#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      morvaneProcessor (p),
      mainComponent (p)
{
    addAndMakeVisible (mainComponent);

    setResizable (true, true);

    if (auto* boundsConstrainer = getConstrainer())
    {
        boundsConstrainer->setFixedAspectRatio (aspectRatio);
        boundsConstrainer->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    }

    const auto size = initialSize (morvaneProcessor.settingsFile.get(), morvaneProcessor.uiWidthKey, morvaneProcessor.uiHeightKey);
    setSize (size.getWidth(), size.getHeight());
}

MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor() = default;

juce::Rectangle<int> MorvaneAudioProcessorEditor::initialSize (const juce::PropertySet* settings,
                                                                const juce::String& widthKey,
                                                                const juce::String& heightKey)
{
    const juce::Rectangle<int> fallback (designWidth, designHeight);

    if (settings == nullptr)
        return fallback;

    const auto width = settings->getIntValue (widthKey, designWidth);
    const auto height = settings->getIntValue (heightKey, designHeight);

    const bool usable = width >= minimumWidth && height > 0
                     && width <= maximumWidth && height <= maximumHeight;

    return usable ? juce::Rectangle<int> (width, height) : fallback;
}

void MorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MorvaneAudioProcessorEditor::resized()
{
    mainComponent.setBounds (0, 0, designWidth, designHeight);
    mainComponent.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    if (auto* settings = morvaneProcessor.settingsFile.get())
    {
        settings->setValue (morvaneProcessor.uiWidthKey, getWidth());
        settings->setValue (morvaneProcessor.uiHeightKey, getHeight());

        const juce::ScopedLock lock (settings->getLock());
        settings->saveIfNeeded();
    }
}
