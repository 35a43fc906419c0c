#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"

/** What the patchbay's strips (LFOs, targets, utility buttons) share. */
namespace mrv::ModulationStrip
{
/** Fills the strip with the background colour, then its panel: a rounded rectangle of corner 8. */
void paintPanel (juce::Graphics&, const juce::Component& strip, const Palette&);
} // namespace mrv::ModulationStrip
