#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The four concentric discs of a patch point: the outer one in the point's colour, then dark grey,
    light grey and a black hole, each two units inside the last. */
struct PatchPointRings
{
    std::array<juce::Rectangle<float>, 4> discs;

    /** The discs of a point of the given outer diameter, centred in a width x height component
        (the halving truncates). */
    static PatchPointRings centredIn (int width, int height, int diameter);

    void paint (juce::Graphics&, juce::Colour outerColour) const;
};
