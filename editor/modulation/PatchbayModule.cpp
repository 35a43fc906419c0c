/*
 * Builds and refreshes the patchbay: a header, four LFO strips, one strip per target in patchbay
 * order and the utility strip, laid out on a 5 x 4 grid of named areas. createCables() runs
 * separately, after the strips exist, because each cable finds its target strip by component ID.
 * On each update() the LFOs get their in-use mark, each cable reads its source parameter and is
 * shown between plug and socket or hidden, and the target strips recolour.
 */
#include "editor/modulation/PatchbayModule.h"

#include "editor/UITools.h"
#include "processor/ModulationTargets.h"
#include "processor/PluginProcessor.h"

namespace mrv
{
namespace
{
// Maps a strip's position to its target through patchbayTargetOrder, so strip i need not be target
// i.
const ModulationTarget& targetOfStrip (int patchbayIndex)
{
    return modulationTargets[(size_t) patchbayTargetOrder[(size_t) patchbayIndex]];
}
} // namespace

PatchbayModule::PatchbayModule (MorvaneAudioProcessor& p, RandomManager& randomManager)
    : processor (p),
      utilsModule (p, randomManager)
{
    addAndMakeVisible (header);

    for (int n = 1; n <= numLFOs; ++n)
        lfoModules.push_back (std::make_unique<LFOModule> (n, processor));

    // sourcePoints[k] is LFO k + 1's plug, and a cable whose source value is s uses entry s - 1.
    for (auto& lfo : lfoModules)
        sourcePoints.push_back (&lfo->getSourcePoint());

    for (int i = 0; i < numPatchbayTargets; ++i)
    {
        const auto& target = targetOfStrip (i);
        targetModules.push_back (std::make_unique<ModTargetModule> (processor.apvts, target.displayText,
                                                                    target.baseID (processor.parameterUIDS),
                                                                    palette->modDepthColour));
    }

    for (auto& lfo : lfoModules)
        addAndMakeVisible (*lfo);

    for (auto& strip : targetModules)
        addAndMakeVisible (*strip);

    addAndMakeVisible (utilsModule);
}

PatchbayModule::~PatchbayModule()
{
    // Last made, first gone.
    while (! cables.empty())
        cables.pop_back();
}

void PatchbayModule::createCables()
{
    // A second call returns here, so the cables and their parameter IDs are not added twice.
    if (! cables.empty())
        return;

    for (const auto i : cordTargetOrder)
        cableParameterIDs.add (modulationTargets[(size_t) i].sourceID (processor.parameterUIDS));

    for (const auto& id : cableParameterIDs)
    {
        auto cable = std::make_unique<CableData>();
        cable->sourceParameterID = id;
        cable->source = processor.apvts.getRawParameterValue (id);
        // The cast gives null when no child has this ID or the child is not a target strip, and
        // placeCable then keeps that cable hidden.
        cable->target = dynamic_cast<ModTargetModule*> (findChildWithID (id));
        cables.push_back (std::move (cable));
    }

    // The cords are added hidden, and placeCable shows them.
    for (auto& cable : cables)
        addChildComponent (cable->chord);
}

void PatchbayModule::update()
{
    for (auto& lfo : lfoModules)
        lfo->update (isLFOInUse (processor, lfo->getLfoIndex()));

    for (auto& cable : cables)
        placeCable (*cable);

    for (auto& strip : targetModules)
        strip->update();
}

void PatchbayModule::placeCable (CableData& cable)
{
    // The source value is rounded before use: 0, or a value above the LFO count, hides the cord,
    // while 2.0 picks the second LFO's plug.
    const auto s = cable.source != nullptr ? juce::roundToInt (cable.source->load (std::memory_order_relaxed)) : 0;

    if (s < 1 || s > (int) sourcePoints.size() || cable.target == nullptr)
    {
        cable.chord.hide();
        return;
    }

    // Plug and socket sit one level down, in their strips.
    const auto inPatchbay = [] (const juce::Component& point)
    {
        // Adding the parent strip's position turns strip-local bounds into patchbay space, where
        // the cords live.
        return point.getBounds() + point.getParentComponent()->getPosition();
    };

    const auto plug = inPatchbay (*sourcePoints[(size_t) s - 1]);
    const auto socket = inPatchbay (cable.target->getTargetPoint());
    cable.chord.show (PatchChord::getPlacement (plug.getCentre(), plug, socket.getCentre()));
}

void PatchbayModule::paint (juce::Graphics& g)
{
    g.fillAll (palette->backgroundColour);
}

void PatchbayModule::resized()
{
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;
    using Px = juce::Grid::Px;

    juce::Grid title;
    title.templateColumns = { Track (Fr (1)) };
    // The header gets a fixed height, and the blank row below it takes the rest, which the strip
    // grid fills separately.
    title.templateRows = { Track (Px (headerHeight)), Track (Fr (1)) };
    title.templateAreas = { "header", "blank" };
    title.items = { juce::GridItem (header).withArea ("header") };
    UITools::perform_grid_layout (title, getLocalBounds());

    juce::Grid strips;
    strips.justifyContent = juce::Grid::JustifyContent::center;
    strips.alignContent = juce::Grid::AlignContent::center;
    strips.columnGap = Px (gap);
    strips.rowGap = Px (gap);
    // The LFO column is twice as wide as each of the four target columns, and the gaps between
    // cells are fixed units.
    strips.templateColumns = { Track (Fr (2)), Track (Fr (1)), Track (Fr (1)), Track (Fr (1)), Track (Fr (1)) };
    strips.templateRows = { Track (Fr (1)), Track (Fr (1)), Track (Fr (1)), Track (Fr (1)) };
    strips.templateAreas = { "lfo1 rate1 buf_size dl_time gr_size",
                             "lfo2 rate2 buf_speed dl_feed gr_speed",
                             "lfo3 rate3 buf_times in_fx gr_cut",
                             "lfo4 rate4 buf_cut dl_mix utils" };

    for (size_t i = 0; i < lfoModules.size(); ++i)
        strips.items.add (juce::GridItem (*lfoModules[i]).withArea ("lfo" + juce::String (i + 1)));

    for (int i = 0; i < (int) targetModules.size(); ++i)
        strips.items.add (juce::GridItem (*targetModules[(size_t) i]).withArea (targetOfStrip (i).gridArea));

    strips.items.add (juce::GridItem (utilsModule).withArea ("utils"));

    // The strips start one margin below the header, and jmax keeps the area's width and height at
    // 0 when the patchbay is too small.
    const auto top = header.getBottom();
    UITools::perform_grid_layout (strips, { margin, top + margin, juce::jmax (0, getWidth() - 2 * margin),
                                            juce::jmax (0, getHeight() - top - 2 * margin) });
}
} // namespace mrv
