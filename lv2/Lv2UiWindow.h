#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>

/**
    The LV2 UI's window: the processor's editor, scaled by the host's scale factor, in a window
    embedded in the host's parent window. Everything here runs on JUCE's message thread.

    The window keeps the editor's 3 : 2 ratio and its size limits (112 x 75 to 7200 x 4800), and
    at any scale factor it stays within the same limits in window pixels: the editor's limits are
    narrowed to what fits at that factor. A size the host gives the window is fitted to those
    limits; the size the window then has (or takes when the editor's resize corner is dragged) is
    kept for the host's UI thread to ask the host for.
*/
class Lv2UiWindow : public juce::Component,
                    private juce::ComponentListener
{
public:
    static constexpr float minimumScaleFactor = 0.5f;
    static constexpr float maximumScaleFactor = 4.0f;

    /** The factor a host's ui:scaleFactor stands for: NaN, infinity and factors of zero or less
        leave `current` as it is; the rest are limited to the range above. */
    static float saneScaleFactor (float requested, float current) noexcept;

    /** Makes the processor's editor; an instance shows one editor at a time, so while another
        window shows it, this one stays empty (hasEditor() is false). */
    Lv2UiWindow (juce::AudioProcessor&, float scaleFactor);
    ~Lv2UiWindow() override;

    bool hasEditor() const noexcept { return editor != nullptr; }

    /** Shows the window inside the host's parent window (an X window ID). */
    void embedIn (void* parentWindow);

    void setScaleFactor (float);

    /** A size the host gives the window, in window pixels: the window takes the nearest size it
        can have. */
    void setHostSize (int width, int height);

    /** The size the window asks of the host, packed by packSize; any thread. */
    uint64_t getWantedSize() const noexcept { return wantedSize.load(); }

    static uint64_t packSize (int width, int height) noexcept { return ((uint64_t) (uint32_t) width << 32) | (uint32_t) height; }
    static int packedWidth (uint64_t size) noexcept { return (int) (uint32_t) (size >> 32); }
    static int packedHeight (uint64_t size) noexcept { return (int) (uint32_t) size; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void limitEditorToScale();
    void fitToEditor();

    juce::AudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    float scaleFactor = 1.0f;
    bool fitting = false;
    std::atomic<uint64_t> wantedSize { 0 };

    JUCE_DECLARE_NON_COPYABLE (Lv2UiWindow)
};
