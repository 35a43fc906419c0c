#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ModuleHeader.h"
#include "editor/Palette.h"
#include "editor/ValueDisplayLabel.h"
#include "editor/panels/PanelTools.h"

#include <array>
#include <memory>

class MorvaneAudioProcessor;

namespace mrv
{
struct RandomManager;

/** The feedback delay's panel: time (in milliseconds, or a tempo division while synced), the sync switch and
    feedback over the source crossfade between the two effects and the delay's mix, with a random button for
    the delay's parameters. */
class DelayModule : public juce::Component
{
public:
    /** The processor is used only while constructing. */
    DelayModule (MorvaneAudioProcessor&, RandomManager&);
    ~DelayModule() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows the time knob that the sync switch calls for and refreshes the shown pop-ups. */
    void update();

    /** Where the left and right input icons stand beside the source knob. */
    static std::array<juce::Rectangle<int>, 2> getInputIconBounds (juce::Rectangle<int> sourceKnob);

private:
    juce::SharedResourcePointer<Palette> palette;
    ModuleHeader header { "DELAY", 4, false };

    // Both time knobs share one place; the sync switch decides which one shows.
    juce::Slider timeKnob, syncedTimeKnob, feedbackKnob, sourceKnob, mixKnob;
    juce::Label timeLabel, feedbackLabel, sourceLabel, mixLabel;
    juce::DrawableButton syncButton { "sync", juce::DrawableButton::ImageFitted };
    juce::DrawableButton rndButton { "rnd", juce::DrawableButton::ImageFitted };

    std::unique_ptr<PanelTools::SliderAttachment> timeAttachment, syncedTimeAttachment, feedbackAttachment, sourceAttachment,
        mixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    RandomManager& randomManager;
    std::unique_ptr<ValueDisplayLabel> timeDisplay, syncedTimeDisplay;
    std::unique_ptr<juce::Drawable> leftInputIcon, rightInputIcon;

    const PanelTools::Knobs knobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayModule)
};
} // namespace mrv
