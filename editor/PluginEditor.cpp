/*
 * The plugin's editor window. It lays the main component out at a fixed design size and scales it
 * to the window's width, and a size constrainer bounds the host's resizes. It opens at the size
 * stored in the processor's settings file, and each resize writes the new size back and saves the
 * file, which is what initialSize reads when a new editor opens.
 */
#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"

MorvaneAudioProcessorEditor::MorvaneAudioProcessorEditor (MorvaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      morvaneProcessor (p),
      mainComponent (p)
{
    addAndMakeVisible (mainComponent);

    setResizable (true, true);
    setConstrainer (&sizeConstrainer);

    const auto size = initialSize (morvaneProcessor.settingsFile.get(), morvaneProcessor.uiWidthKey, morvaneProcessor.uiHeightKey,
                                   sizeConstrainer.getScreenArea());
    setSize (size.getWidth(), size.getHeight());
}

MorvaneAudioProcessorEditor::~MorvaneAudioProcessorEditor()
{
    // The size constrainer goes before the base editor, whose resize corner and window point at it.
    setResizable (true, false);
    setConstrainer (nullptr);
}

juce::Rectangle<int> MorvaneAudioProcessorEditor::initialSize (const juce::PropertySet* settings,
                                                                const juce::String& widthKey,
                                                                const juce::String& heightKey,
                                                                juce::Rectangle<int> screen)
{
    const juce::Rectangle<int> fallback (designWidth, designHeight);

    if (settings == nullptr)
        return fallback;

    const auto width = settings->getIntValue (widthKey, designWidth);
    const auto height = settings->getIntValue (heightKey, designHeight);

    // Only the width is held to its minimum; the height need just be positive. For example, a
    // stored width of 100 (below 112) or 8000 (above 7200) falls back to 900 × 600.
    const bool usable = width >= minimumWidth && height > 0
                     && width <= maximumWidth && height <= maximumHeight;

    const auto size = usable ? juce::Rectangle<int> (width, height) : fallback;

    // Stored on a larger screen: the whole editor, its resize corner too, stays on this one.
    if (! screen.isEmpty() && (size.getWidth() > screen.getWidth() || size.getHeight() > screen.getHeight()))
        return EditorSizeConstrainer::largestWithin (screen, sizeLimits);

    return size;
}

void MorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void MorvaneAudioProcessorEditor::parentHierarchyChanged()
{
    // On a host's window now, perhaps on another screen: hosts ask the constrainer for the largest size.
    sizeConstrainer.followScreen();
}

void MorvaneAudioProcessorEditor::resized()
{
    mainComponent.setBounds (0, 0, designWidth, designHeight);
    // Scaled by width alone: at 1350 wide the factor is 1.5, so the 900 × 600 design fills 1350 ×
    // 900; the window's height is not consulted.
    mainComponent.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth));

    if (auto* settings = morvaneProcessor.settingsFile.get())
    {
        settings->setValue (morvaneProcessor.uiWidthKey, getWidth());
        settings->setValue (morvaneProcessor.uiHeightKey, getHeight());

        // The property set's own lock is held while it writes, so other holders of that lock
        // cannot change its values during the save.
        const juce::ScopedLock lock (settings->getLock());
        settings->saveIfNeeded();
    }
}
