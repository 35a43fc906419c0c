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

/** The grain delay's panel: grain size and speed, each with a small jitter knob beside it, and amplitude
    jitter over the filter's type, cutoff and resonance, with a random button for the grain parameters. */
class GrainDelayModule : public juce::Component
{
public:
    static constexpr int jitterKnobSize = 26;
    static constexpr int jitterPopupWidth = 44;

    /** The processor is used only while constructing. */
    GrainDelayModule (MorvaneAudioProcessor&, RandomManager&);
    ~GrainDelayModule() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Follows the stored filter type and refreshes the shown pop-ups. */
    void update();

    /** A jitter knob's place: jitterKnobSize square, centred on the gap between two knobs at the left one's
        height, overlapping them where the gap is narrower. */
    static juce::Rectangle<int> getJitterKnobBounds (juce::Rectangle<int> leftKnob, juce::Rectangle<int> rightKnob);

    /** The one-unit line from a knob's centre to its jitter knob's centre; empty unless the jitter knob's
        centre lies right of the knob's. */
    static juce::Rectangle<int> getJoiningLine (juce::Rectangle<int> knob, juce::Rectangle<int> jitterKnob);

private:
    juce::SharedResourcePointer<Palette> palette;
    ModuleHeader header { "GRAINS", 4, false };

    juce::Slider sizeKnob, sizeJitterKnob, speedKnob, speedJitterKnob, ampJitterKnob, cutoffKnob, resonanceKnob;
    juce::Label sizeLabel, speedLabel, ampJitterLabel, cutoffLabel, resonanceLabel, typeLabel;
    juce::DrawableButton rndButton { "rnd", juce::DrawableButton::ImageFitted };

    std::unique_ptr<PanelTools::SliderAttachment> sizeAttachment, speedAttachment, ampJitterAttachment, sizeJitterAttachment,
        speedJitterAttachment, cutoffAttachment, resonanceAttachment;
    std::unique_ptr<vesk::gui::MultiIconToggleControl> filterTypeToggle;
    RandomManager& randomManager;
    std::unique_ptr<ValueDisplayLabel> sizeDisplay, speedDisplay, cutoffDisplay, sizeJitterDisplay, speedJitterDisplay;

    const PanelTools::Knobs knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainDelayModule)
};
} // namespace mrv
