#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ModuleHeader.h"
#include "editor/MultiIconToggleControl.h"
#include "editor/Palette.h"
#include "editor/ValueDisplayLabel.h"
#include "editor/panels/PanelTools.h"

#include <memory>

class MorvaneAudioProcessor;

namespace mrv
{
struct RandomManager;

/** The buffer-repeat effect's panel: slice size, speed and loops over the filter's type, cutoff and
    resonance, with a random button for the buffer's parameters. */
class BufferModule : public juce::Component
{
public:
    /** The processor is used only while constructing. */
    BufferModule (MorvaneAudioProcessor&, RandomManager&);
    ~BufferModule() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Follows the stored filter type and refreshes the shown pop-ups. */
    void update();

private:
    juce::SharedResourcePointer<Palette> palette;
    ModuleHeader header { "BUFFER", 4, false };

    juce::Slider sizeKnob, repeatsKnob, speedKnob, cutoffKnob, resonanceKnob;
    juce::Label sizeLabel, repeatsLabel, speedLabel, cutoffLabel, resonanceLabel, typeLabel;
    juce::DrawableButton rndButton { "rnd", juce::DrawableButton::ImageFitted };

    std::unique_ptr<PanelTools::SliderAttachment> sizeAttachment, repeatsAttachment, speedAttachment, cutoffAttachment,
        resonanceAttachment;
    std::unique_ptr<vesk::gui::MultiIconToggleControl> filterTypeToggle;
    RandomManager& randomManager;
    std::unique_ptr<ValueDisplayLabel> sizeDisplay, repeatsDisplay, speedDisplay, cutoffDisplay;

    const PanelTools::Knobs knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferModule)
};
} // namespace mrv
