/*
 * Builds one LFO's strip: the number disc, a sync toggle, two rate knobs that share one spot, the
 * wave toggle and the source plug. Each control is bound to this LFO's parameters through IDs made
 * from the processor's UID list and the zero-based index. The attachments keep the controls and
 * parameters in step, and the owner calls update() on every refresh to swap the rate knob to match
 * the sync state, refresh the wave icon and the drag pop-ups, and set the in-use mark. resized()
 * lays out one grid row, then places the synced knob and both pop-ups from the rate knob's final
 * bounds.
 */
#include "editor/modulation/LFOModule.h"

#include "editor/UITools.h"
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

namespace mrv
{
// lfoIndex is number - 1, so LFO 1 uses index 0 in every parameter ID, while the disc and the plug
// keep the one-based number.
LFOModule::LFOModule (int number, MorvaneAudioProcessor& processor)
    : lfoIndex (number - 1),
      numberComponent (number),
      sourcePoint (number)
{
    auto& apvts = processor.apvts;
    const auto& ids = processor.parameterUIDS;

    addAndMakeVisible (numberComponent);

    UITools::init_rotary_knob (rateKnob, palette->lfoKnobColour);
    addAndMakeVisible (rateKnob);
    UITools::init_rotary_knob (syncedRateKnob, palette->lfoKnobColour);
    addAndMakeVisible (syncedRateKnob);

    // White while off; tinted while pressed and while on.
    UITools::init_icon_button (syncButton, *this, BinaryData::Icon_Sync_svg, (size_t) BinaryData::Icon_Sync_svgSize,
                               juce::Colours::white, juce::Colours::white, palette->syncOnColour);
    // A click flips the toggle state itself, and the button attachment carries that state to the
    // sync parameter.
    syncButton.setClickingTogglesState (true);

    addAndMakeVisible (sourcePoint);

    const auto rateID = createLFOParameterUID (ids.lfoRate, lfoIndex);
    const auto syncedRateID = createLFOParameterUID (ids.lfoSyncedRate, lfoIndex);
    const auto waveID = createLFOParameterUID (ids.lfoWave, lfoIndex);
    const auto syncID = createLFOParameterUID (ids.lfoSync, lfoIndex);

    using Attachment = juce::AudioProcessorValueTreeState;
    // The attachments are made only after the knobs and the button are set up, and they set each
    // control from the parameter's current value.
    rateAttachment = std::make_unique<Attachment::SliderAttachment> (apvts, rateID, rateKnob);
    syncedRateAttachment = std::make_unique<Attachment::SliderAttachment> (apvts, syncedRateID, syncedRateKnob);
    syncAttachment = std::make_unique<Attachment::ButtonAttachment> (apvts, syncID, syncButton);

    // Icon i shows wave value i.
    waveToggle = std::make_unique<vesk::gui::MultiIconToggleControl> (waveID, apvts);
    // Adding, removing or reordering an image here moves every later icon to a different wave
    // value.
    waveToggle->add_image (BinaryData::lfo_sine_svg, (size_t) BinaryData::lfo_sine_svgSize);
    waveToggle->add_image (BinaryData::lfo_square_svg, (size_t) BinaryData::lfo_square_svgSize);
    waveToggle->add_image (BinaryData::lfo_saw_up_svg, (size_t) BinaryData::lfo_saw_up_svgSize);
    waveToggle->add_image (BinaryData::lfo_saw_down_svg, (size_t) BinaryData::lfo_saw_down_svgSize);
    waveToggle->add_image (BinaryData::lfo_tri_svg, (size_t) BinaryData::lfo_tri_svgSize);
    waveToggle->add_image (BinaryData::lfo_rnd_svg, (size_t) BinaryData::lfo_rnd_svgSize);
    waveToggle->add_image (BinaryData::lfo_smooth_rnd_svg, (size_t) BinaryData::lfo_smooth_rnd_svgSize);
    waveToggle->update();
    addAndMakeVisible (*waveToggle);

    ratePopup = std::make_unique<ValueDisplayLabel> (rateKnob, apvts, rateID, "Hz", palette->textColour, false);
    // addChildComponent adds the pop-up hidden, and it becomes visible only while its knob is
    // dragged.
    addChildComponent (*ratePopup);
    // With an empty suffix and syncValueToText, this pop-up's whole text comes from that function
    // rather than from a number and a unit.
    syncedRatePopup = std::make_unique<ValueDisplayLabel> (syncedRateKnob, apvts, syncedRateID, "", palette->textColour,
                                                           false, syncValueToText);
    addChildComponent (*syncedRatePopup);

    const auto name = "LFO " + juce::String (number);
    UITools::set_tooltip (numberComponent, name, "Turns green while this LFO modulates something.");
    UITools::set_tooltip (syncButton, name + " SYNC", "Switches the rate between Hz and note values of the host's tempo.");
    UITools::set_tooltip (rateKnob, name + " RATE", "Speed of the LFO, in Hz.");
    UITools::set_tooltip (syncedRateKnob, name + " RATE", "Speed of the LFO, as a note value of the host's tempo.");
    UITools::set_tooltip (*waveToggle, name + " WAVE", "Click to step through sine, square, saw up, saw down, triangle, random and smooth random.");
    UITools::set_tooltip (sourcePoint, name + " PLUG", "Drag from here onto a target's socket to modulate it.");

    // The stored sync state shows from the start, not only after the first refresh.
    showKnobForSyncState();
}

LFOModule::~LFOModule() = default;

// Only one knob shows at a time, but both keep their attachments, so the hidden knob still follows
// its parameter.
void LFOModule::showKnobForSyncState()
{
    const bool synced = syncButton.getToggleState();
    rateKnob.setVisible (! synced);
    syncedRateKnob.setVisible (synced);
}

void LFOModule::update (bool lfoInUse)
{
    showKnobForSyncState();
    waveToggle->update();
    // The Hz pop-up uses three decimals and the synced one two; the synced count has no effect,
    // because its text comes from syncValueToText.
    ratePopup->update (3);
    syncedRatePopup->update (2);
    numberComponent.setInUse (lfoInUse);
}

void LFOModule::paint (juce::Graphics& g)
{
    UITools::paint_strips (g, *palette, { getLocalBounds().toFloat() });
}

void LFOModule::resized()
{
    // Column weights 1:2:2:2:2 give the number a ninth of the width and each other item two
    // ninths, so a 180-unit strip gives columns of 20 and 40.
    auto grid = UITools::centred_row ({ 1, 2, 2, 2, 2 }, "num sync rate wave patch");
    // Items given no size, like the plug, fill their whole cell. The synced knob is not in the
    // grid and is placed afterwards.
    grid.items = { juce::GridItem (numberComponent).withArea ("num").withWidth (20.0f).withHeight (20.0f),
                   juce::GridItem (syncButton).withArea ("sync").withWidth (24.0f).withHeight (30.0f),
                   juce::GridItem (rateKnob).withArea ("rate").withWidth (40.0f).withHeight (40.0f),
                   juce::GridItem (*waveToggle).withArea ("wave").withWidth (30.0f).withHeight (30.0f),
                   juce::GridItem (sourcePoint).withArea ("patch") };

    mrv::UITools::perform_grid_layout (grid, getLocalBounds());

    // These nudges must follow the grid layout, which would otherwise overwrite them. The synced
    // knob and the pop-ups copy the rate knob's bounds only after its 2-unit shift left.
    numberComponent.setTopLeftPosition (numberComponent.getPosition().translated (4, 0));
    rateKnob.setTopLeftPosition (rateKnob.getPosition().translated (-2, 0));
    syncedRateKnob.setBounds (rateKnob.getBounds());
    // For a 40 x 40 knob at (100, 5), the pop-up becomes (90, 17, 60, 16): x = 100 + (40 - 60) / 2
    // and y = 5 + (40 - 16) / 2.
    ratePopup->setBounds (ValueDisplayLabel::getBoundsOver (rateKnob.getBounds()));
    syncedRatePopup->setBounds (ValueDisplayLabel::getBoundsOver (syncedRateKnob.getBounds()));
}
} // namespace mrv
