#include "editor/modulation/ModulationStrip.h"

#include "editor/UITools.h"

namespace mrv::ModulationStrip
{
void paintPanel (juce::Graphics& g, const juce::Component& strip, const Palette& palette)
{
    g.fillAll (palette.backgroundColour);
    g.setColour (palette.panelColour);
    g.fillRoundedRectangle (strip.getLocalBounds().toFloat(), 8.0f);
}

juce::Grid centredRow (std::initializer_list<int> columnFractions, const juce::String& areas)
{
    auto grid = UITools::centred_grid();
    grid.templateRows = { juce::Grid::TrackInfo (juce::Grid::Fr (1)) };

    for (const auto fraction : columnFractions)
        grid.templateColumns.add (juce::Grid::TrackInfo (juce::Grid::Fr (fraction)));

    grid.templateAreas = { areas };
    return grid;
}
} // namespace mrv::ModulationStrip
