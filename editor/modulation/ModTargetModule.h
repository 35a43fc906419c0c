#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "editor/MrvModsLook.h"
#include "editor/Palette.h"
#include "editor/modulation/TargetPatchPoint.h"

/** One modulation target on the patchbay: its socket, a small knob for the modulation depth and its
    name. The component ID is the target's modulation-source parameter ID, by which a cord finds it. */
class ModTargetModule : public juce::Component
{
public:
    static constexpr int depthKnobSize = 22;

    /** baseID names the target parameter; its companions are baseID + "_Mod_Source" and + "_Mod_Depth". */
    ModTargetModule (juce::AudioProcessorValueTreeState&, const juce::String& displayName, const juce::String& baseID,
                     juce::Colour socketIdleColour);
    ~ModTargetModule() override;

    /** Shows whether a source feeds the target, on the socket and in the depth knob's colour. */
    void update();

    TargetPatchPoint& getTargetPoint() noexcept   { return targetPoint; }
    juce::Slider& getDepthKnob() noexcept         { return depthKnob; }
    const juce::Label& getNameLabel() const noexcept { return nameLabel; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::SharedResourcePointer<mrv::Palette> palette;
    juce::SharedResourcePointer<MrvModsLook> modsLook;
    juce::Slider depthKnob;
    juce::Label nameLabel;
    TargetPatchPoint targetPoint;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> depthAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModTargetModule)
};
