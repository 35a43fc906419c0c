#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "editor/MultiIconToggleControl.h"
#include "editor/Palette.h"
#include "editor/ValueDisplayLabel.h"
#include "editor/modulation/LfoNumberComponent.h"
#include "editor/modulation/SourcePatchPoint.h"

class MorvaneAudioProcessor;

namespace mrv
{
/** One LFO on the patchbay: its number disc, the sync switch, the rate knob and in the same place its
    synced twin (only the one matching the sync state shows), the wave icon and the plug its cords
    start from. Bound by ID to LFO_n_Rate, _Synced_Rate, _Sync and _Wave. */
class LFOModule : public juce::Component
{
public:
    /** number is 1 to 4; the processor is used while constructing only. */
    LFOModule (int number, MorvaneAudioProcessor&);
    ~LFOModule() override;

    /** The refresh: the knob for the sync state, the wave icon, the shown pop-ups and the in-use mark. */
    void update (bool lfoInUse);

    int getLfoIndex() const noexcept                          { return lfoIndex; }
    SourcePatchPoint& getSourcePoint() noexcept              { return sourcePoint; }
    LfoNumberComponent& getNumberComponent() noexcept        { return numberComponent; }
    juce::DrawableButton& getSyncButton() noexcept           { return syncButton; }
    juce::Slider& getRateKnob() noexcept                     { return rateKnob; }
    juce::Slider& getSyncedRateKnob() noexcept               { return syncedRateKnob; }
    vesk::gui::MultiIconToggleControl& getWaveToggle() noexcept { return *waveToggle; }
    ValueDisplayLabel& getRatePopup() noexcept               { return *ratePopup; }
    ValueDisplayLabel& getSyncedRatePopup() noexcept         { return *syncedRatePopup; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void showKnobForSyncState();

    int lfoIndex;
    juce::SharedResourcePointer<mrv::Palette> palette;
    LfoNumberComponent numberComponent;
    juce::DrawableButton syncButton { "sync", juce::DrawableButton::ImageFitted };
    juce::Slider rateKnob;
    juce::Slider syncedRateKnob;
    SourcePatchPoint sourcePoint;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> rateAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> syncedRateAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<vesk::gui::MultiIconToggleControl> waveToggle;
    std::unique_ptr<ValueDisplayLabel> ratePopup;
    std::unique_ptr<ValueDisplayLabel> syncedRatePopup;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOModule)
};
} // namespace mrv
