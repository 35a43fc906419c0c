#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/Palette.h"
#include "processor/RandomManager.h"

class MorvaneAudioProcessor;

/** The patchbay's three utility buttons: "lfos" gives the four LFOs random settings, "mods" the routing
    and the depths, "clear" removes every patchbay connection and depth. */
class PatchbayUtilsModule : public juce::Component
{
public:
    static constexpr int buttonSize = 32;

    PatchbayUtilsModule (MorvaneAudioProcessor&, mrv::RandomManager&);
    ~PatchbayUtilsModule() override;

    /** Sets the source and then the depth of every patchbay target to 0, each write one gesture.
        The dry/wet mix's pair, which has no place on the patchbay, is left alone. */
    void clear_mods();

    juce::DrawableButton& getLfosButton() noexcept  { return lfosButton; }
    juce::DrawableButton& getModsButton() noexcept  { return modsButton; }
    juce::DrawableButton& getClearButton() noexcept { return clearButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void init_icon_button (const void* svgData, int svgSize, juce::Colour downColour, juce::DrawableButton&);
    void randomize_lfos();
    void randomize_mods();

    MorvaneAudioProcessor& processor;
    juce::SharedResourcePointer<mrv::Palette> palette;
    juce::DrawableButton lfosButton { "lfos", juce::DrawableButton::ImageFitted };
    juce::DrawableButton modsButton { "mods", juce::DrawableButton::ImageFitted };
    juce::DrawableButton clearButton { "clear", juce::DrawableButton::ImageFitted };
    mrv::RandomManager& randomManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchbayUtilsModule)
};
