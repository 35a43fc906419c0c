/*
 * Builds the patchbay's three icon buttons and ties each click to one action. The first two pass a
 * group number to the processor's parameter randomizer, which they reach through the random
 * manager. The third walks the modulation-target table and writes 0 to the source and depth
 * parameters of each target on the patchbay. The buttons are laid out as one centred grid row of
 * equal squares over a strip that fills the component.
 */
#include "editor/modulation/PatchbayUtilsModule.h"

#include "editor/UITools.h"
#include "processor/ModulationTargets.h"
#include "processor/ParameterWrite.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

namespace
{
// The randomizer's groups these buttons draw.
constexpr int lfoGroup = 3;
// Routing and depths are separate groups, so the mods button can draw connections with the
// connection-specific call and depths with the general one.
constexpr int connectionGroup = 4;
constexpr int depthGroup = 5;

// Looks the parameter up by ID and writes 0 through the gesture helper; an ID the tree doesn't
// know is skipped.
void clearParameter (juce::AudioProcessorValueTreeState& apvts, const juce::String& id)
{
    if (auto* parameter = apvts.getParameter (id))
        mrv::setParameterInGesture (*parameter, 0.0f);
}
} // namespace

PatchbayUtilsModule::PatchbayUtilsModule (MorvaneAudioProcessor& p, mrv::RandomManager& manager)
    : processor (p),
      randomManager (manager)
{
    // All three buttons share one pressed colour: the text colour at 70% brightness.
    const auto downColour = palette->textColour.withMultipliedBrightness (0.7f);

    init_icon_button (BinaryData::MRV_Icon_LFO_svg, BinaryData::MRV_Icon_LFO_svgSize, downColour, lfosButton);
    init_icon_button (BinaryData::MRV_Icon_MOD_svg, BinaryData::MRV_Icon_MOD_svgSize, downColour, modsButton);
    init_icon_button (BinaryData::MRV_Icon_CLR_svg, BinaryData::MRV_Icon_CLR_svgSize, downColour, clearButton);

    // The lambdas capture this; the buttons are members, so they are destroyed with the module
    // they call back into.
    lfosButton.onClick = [this] { randomize_lfos(); };
    modsButton.onClick = [this] { randomize_mods(); };
    clearButton.onClick = [this] { clear_mods(); };

    mrv::UITools::set_tooltip (lfosButton, "RANDOM LFOS", "Gives the four LFOs random settings.");
    mrv::UITools::set_tooltip (modsButton, "RANDOM ROUTING", "Gives the routing and the depths random values.");
    mrv::UITools::set_tooltip (clearButton, "CLEAR", "Removes every connection and depth.");
}

PatchbayUtilsModule::~PatchbayUtilsModule() = default;

void PatchbayUtilsModule::init_icon_button (const void* svgData, int svgSize, juce::Colour downColour, juce::DrawableButton& button)
{
    // The icons are drawn in black; on screen they are white, and dimmed while pressed.
    mrv::UITools::init_icon_button (button, *this, svgData, (size_t) svgSize, juce::Colours::black, palette->textColour, downColour);
}

void PatchbayUtilsModule::randomize_lfos()
{
    // The random manager's processor pointer may be null, and then the button does nothing.
    if (randomManager.processor != nullptr)
        randomManager.processor->parametersRandomizer.randomizeParameters (lfoGroup);
}

void PatchbayUtilsModule::randomize_mods()
{
    if (randomManager.processor == nullptr)
        return;

    auto& randomizer = randomManager.processor->parametersRandomizer;
    // Both draws go to the same randomizer: connections through their own call, then depths
    // through the general one.
    randomizer.randomizeConnectionParameters (connectionGroup);
    randomizer.randomizeParameters (depthGroup);
}

void PatchbayUtilsModule::clear_mods()
{
    // Entries of the table that are not on the patchbay are skipped, so their parameters keep
    // their values.
    for (const auto& target : mrv::modulationTargets)
    {
        if (! target.isOnPatchbay())
            continue;

        // A source of 0 means no connection; zeroing the depth as well means a later connection
        // starts from depth 0.
        clearParameter (processor.apvts, target.sourceID (processor.parameterUIDS));
        clearParameter (processor.apvts, target.depthID (processor.parameterUIDS));
    }
}

void PatchbayUtilsModule::paint (juce::Graphics& g)
{
    mrv::UITools::paint_strips (g, *palette, { getLocalBounds().toFloat() });
}

void PatchbayUtilsModule::resized()
{
    // Every cell gets the same square of buttonSize, 32 px, so the row's width does not stretch
    // the icons.
    constexpr auto size = (float) buttonSize;

    auto grid = mrv::UITools::centred_row ({ 1, 1, 1 }, "lfo mod clear");
    grid.columnGap = juce::Grid::Px (4);
    grid.rowGap = juce::Grid::Px (4);
    grid.items = { juce::GridItem (lfosButton).withArea ("lfo").withWidth (size).withHeight (size),
                   juce::GridItem (modsButton).withArea ("mod").withWidth (size).withHeight (size),
                   juce::GridItem (clearButton).withArea ("clear").withWidth (size).withHeight (size) };

    // The grid runs in a box inset 4 px on each side; jmax keeps the width at 0 rather than
    // negative when the component is under 8 px wide.
    mrv::UITools::perform_grid_layout (grid, { 4, 0, juce::jmax (0, getWidth() - 8), getHeight() });
}
