#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ModuleHeader.h"
#include "editor/Palette.h"
#include "editor/ValueDisplayLabel.h"
#include "editor/panels/PanelTools.h"

#include <memory>

class MorvaneAudioProcessor;

namespace mrv
{
/** The output stage's panel: output gain over the dry/wet mix. Neither belongs to a randomizer group, so
    the panel has no random button. */
class OutputModule : public juce::Component
{
public:
    /** The processor is used only while constructing. */
    explicit OutputModule (MorvaneAudioProcessor&);
    ~OutputModule() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Refreshes the gain's pop-up while it shows. */
    void update();

private:
    juce::SharedResourcePointer<Palette> palette;
    ModuleHeader header { "OUT", 2, false };

    juce::Slider ampKnob, dryWetKnob;
    juce::Label ampLabel, dryWetLabel;

    std::unique_ptr<PanelTools::SliderAttachment> ampAttachment, dryWetAttachment;
    std::unique_ptr<ValueDisplayLabel> ampDisplay;

    const PanelTools::Knobs knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputModule)
};
} // namespace mrv
