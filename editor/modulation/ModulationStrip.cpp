/*
 * Paints a patchbay strip's backing: the background colour goes down first so that it shows in the
 * rounded corners, and the panel goes on top.
 */
#include "editor/modulation/ModulationStrip.h"

namespace mrv::ModulationStrip
{
void paintPanel (juce::Graphics& g, const juce::Component& strip, const Palette& palette)
{
    g.fillAll (palette.backgroundColour);
    g.setColour (palette.panelColour);
    g.fillRoundedRectangle (strip.getLocalBounds().toFloat(), 8.0f);
}
} // namespace mrv::ModulationStrip
