#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"

#include <initializer_list>

namespace mrv::UITools
{
/** Sets label up as a knob caption (centred, 12 units, in colour) and adds it to parent, visible.
    The caller positions it. */
void init_knob_label (juce::Label& label, juce::Component* parent, const juce::String& text, const juce::Colour& colour);

/** Makes slider a rotary knob dragged vertically, without a text box, filled in fillColour. */
void init_rotary_knob (juce::Slider& slider, juce::Colour fillColour);

/** Gives button an icon decoded from SVG data, its iconColour drawn in normalColour and, while the button
    is held down or toggled on, in pressedColour. The button is transparent and not opaque, and is added to
    parent, visible. */
void init_icon_button (juce::DrawableButton& button, juce::Component& parent, const void* svgData, size_t svgSize,
                       juce::Colour iconColour, juce::Colour normalColour, juce::Colour pressedColour);

/** A control's property naming the parameter whose text, as the host shows it, ends its tooltip. */
constexpr const char* tooltipValueProperty = "tooltipValueParameter";

/** Gives control its tooltip: its name over what it does, and, when valueParameterID is given, that
    parameter's current text below (for knobs that show no value pop-up). */
void set_tooltip (juce::Component& control, const juce::String& name, const juce::String& description,
                  const juce::String& valueParameterID = {});

/** Leaves the keys to the host: neither root nor anything inside it wants the keyboard focus or takes it on
    a click. JUCE's buttons want it, and a click on a knob or a socket passes it on to a focusable sibling,
    after which Return would click that button again. Run over the whole editor once it is built. */
void leave_keys_to_host (juce::Component& root);

/** The first component of type T inside parent, at any depth; null when there is none. */
template <typename T>
T* find_inside (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (child))
            return found;

        if (auto* found = find_inside<T> (*child))
            return found;
    }

    return nullptr;
}

/** A grid that centres its items in their cells and its tracks in the area, flowing by rows: the
    set-up of every panel and strip grid. */
juce::Grid centred_grid();

/** A centred grid of one row of fractional columns named by areas, no gaps. */
juce::Grid centred_row (std::initializer_list<int> columnFractions, const juce::String& areas);

/** Lays grid out over area and puts each item's component on the nearest whole-unit edges of the item's
    bounds. Every editor grid goes through here: juce::Grid rounds each item outwards, so neighbours
    separated by a fractional gap would overlap by a unit. */
void perform_grid_layout (juce::Grid& grid, juce::Rectangle<int> area);

/** Fills the component with the background colour and each strip in the panel colour, rounded: the
    backing of the effect panels' knobs and of the patchbay's strips. */
void paint_strips (juce::Graphics&, const Palette&, std::initializer_list<juce::Rectangle<float>> strips);
} // namespace mrv::UITools
