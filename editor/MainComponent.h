#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/EditorTooltip.h"
#include "editor/FooterComponent.h"
#include "editor/MrvLook.h"
#include "editor/Palette.h"
#include "editor/modulation/PatchbayModule.h"
#include "editor/panels/BufferModule.h"
#include "editor/panels/DelayModule.h"
#include "editor/panels/GrainDelayModule.h"
#include "editor/panels/OutputModule.h"
#include "processor/RandomManager.h"

class MorvaneAudioProcessor;

/** The editor's 900 x 600 root component; the editor scales it to the window. It owns every panel, lays
    them out once, installs the shared look, creates the patch cords on that first layout, keeps everything
    following the parameters and the preset name from its one 50 ms timer, and is the container in which
    patch cords are dragged. */
class MainComponent : public juce::Component,
                      private juce::Timer,
                      public juce::DragAndDropContainer
{
public:
    static constexpr int refreshIntervalMs = 50;

    explicit MainComponent (MorvaneAudioProcessor&);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Brings what the attachments do not carry up to date: icon toggles, the delay's time knob, the shown
        pop-ups, the patchbay, the preset name, the tooltip. The timer calls it every refreshIntervalMs. */
    void refresh();

    mrv::PatchbayModule& getPatchbay() noexcept { return patchbayModule; }
    mrv::FooterComponent& getFooter() noexcept  { return footer; }
    EditorTooltip& getTooltip() noexcept        { return tooltip; }

private:
    void timerCallback() override;

    MorvaneAudioProcessor& processor;
    mrv::RandomManager randomManager;
    bool firstLayoutPending = true;

    juce::SharedResourcePointer<MrvLook> look;
    juce::SharedResourcePointer<mrv::Palette> palette;

    mrv::BufferModule bufferModule;
    mrv::DelayModule delayModule;
    mrv::GrainDelayModule grainDelayModule;
    mrv::OutputModule outputModule;
    mrv::PatchbayModule patchbayModule;
    mrv::FooterComponent footer;
    EditorTooltip tooltip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
