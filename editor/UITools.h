#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mrv::UITools
{
/** Sets label up as a knob caption (centred, 12 units, in colour) and adds it to parent, visible.
    The caller positions it. */
void init_knob_label (juce::Label& label, juce::Component* parent, const juce::String& text, const juce::Colour& colour);

/** Lays grid out over area and puts each item's component on the nearest whole-unit edges of the item's
    bounds. Every editor grid goes through here: juce::Grid rounds each item outwards, so neighbours
    separated by a fractional gap would overlap by a unit. */
void perform_grid_layout (juce::Grid& grid, juce::Rectangle<int> area);
} // namespace mrv::UITools
