/*
 * Computes and paints a patch point's four concentric discs; each smaller disc is drawn over the
 * larger one before it, so only a ring of each colour stays visible.
 */
#include "editor/modulation/PatchPointRings.h"

#include "editor/TWColours.h"

PatchPointRings PatchPointRings::centredIn (int width, int height, int diameter)
{
    const auto outer = juce::Rectangle<int> ((width - diameter) / 2, (height - diameter) / 2, diameter, diameter).toFloat();
    return { { outer, outer.reduced (2.0f), outer.reduced (4.0f), outer.reduced (6.0f) } };
}

void PatchPointRings::paint (juce::Graphics& g, juce::Colour outerColour) const
{
    const juce::Colour colours[] { outerColour, TWColours::darkGrey, TWColours::lightGrey, juce::Colours::black };

    // The colour array and the discs both hold four entries, so index i pairs each disc with its
    // colour.
    for (size_t i = 0; i < discs.size(); ++i)
    {
        g.setColour (colours[i]);
        g.fillEllipse (discs[i]);
    }
}
