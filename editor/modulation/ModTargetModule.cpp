/*
 * Builds one modulation target's strip: a depth knob bound to baseID_Mod_Depth, a right-aligned
 * name label and a socket bound to baseID_Mod_Source. The component ID is set to the source
 * parameter ID, and the patchbay uses it to find this strip for a cable. update() reads the
 * socket's source, marks the socket, and switches the knob between the connected and idle depth
 * colours.
 */
#include "editor/modulation/ModTargetModule.h"

#include "editor/UITools.h"

ModTargetModule::ModTargetModule (juce::AudioProcessorValueTreeState& apvts, const juce::String& displayName,
                                  const juce::String& baseID, juce::Colour socketIdleColour)
    : targetPoint (apvts, baseID + "_Mod_Source", socketIdleColour)
{
    mrv::UITools::init_rotary_knob (depthKnob, palette->modDepthColour);
    // modsLook is declared before depthKnob, so it is destroyed after the knob and the knob never
    // points to a freed look-and-feel.
    depthKnob.setLookAndFeel (&modsLook.get());
    addAndMakeVisible (depthKnob);

    mrv::UITools::init_knob_label (nameLabel, this, displayName, palette->textColour);
    nameLabel.setJustificationType (juce::Justification::centredRight);

    addAndMakeVisible (targetPoint);

    depthAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, baseID + "_Mod_Depth", depthKnob);

    setComponentID (baseID + "_Mod_Source");

    mrv::UITools::set_tooltip (targetPoint, displayName + " SOCKET", "Drop an LFO's plug here to modulate this; right-click to disconnect.");
    mrv::UITools::set_tooltip (depthKnob, displayName + " DEPTH", "How far the LFO pushes the value towards the top of its range.",
                               baseID + "_Mod_Depth");
}

ModTargetModule::~ModTargetModule() = default;

void ModTargetModule::update()
{
    // A source value of 0 or less counts as unconnected, and any positive value counts as
    // connected.
    const bool connected = targetPoint.getSource() > 0;
    targetPoint.setConnected (connected);

    // Setting the colour it already has repaints nothing.
    depthKnob.setColour (juce::Slider::rotarySliderFillColourId,
                         connected ? palette->modDepthColour : palette->modDepthIdleColour);
}

void ModTargetModule::paint (juce::Graphics& g)
{
    mrv::UITools::paint_strips (g, *palette, { getLocalBounds().toFloat() });
}

void ModTargetModule::resized()
{
    auto grid = mrv::UITools::centred_row ({ 1, 1, 2 }, "patch depth name");
    grid.items = { juce::GridItem (depthKnob).withArea ("depth").withWidth ((float) depthKnobSize).withHeight ((float) depthKnobSize),
                   juce::GridItem (targetPoint).withArea ("patch"),
                   juce::GridItem (nameLabel).withArea ("name") };

    // The last four units on the right stay empty.
    mrv::UITools::perform_grid_layout (grid, getLocalBounds().withWidth (juce::jmax (0, getWidth() - 4)));
}
