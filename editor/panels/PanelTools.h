#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ValueDisplayLabel.h"

#include <functional>
#include <memory>
#include <vector>

namespace vesk::gui
{
class MultiIconToggleControl;
}

namespace mrv
{
struct RandomManager;
}

/** What the four effect panels share: how a knob is styled, bound and captioned, the random button,
    the grid every panel lays out on, where the rounded strips behind the knobs stand and the place of
    a pop-up. */
namespace mrv::PanelTools
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

constexpr int titleRowHeight = 28;
constexpr int knobSize = 40;
/** Left free below the grid, under the lower knob row. */
constexpr int bottomMargin = 12;

/** One knob of a panel: the parameter it edits, the caption above it and the pop-up it shows while dragged.
    The members referred to belong to the panel, which declares the attachment and the pop-up after the
    knob, so both go before it. */
struct Knob
{
    juce::Slider& slider;
    juce::Label* caption;                      // null: the knob has none
    const char* captionText;
    juce::String parameterID;
    std::unique_ptr<SliderAttachment>& attachment;
    std::unique_ptr<ValueDisplayLabel>* popup = nullptr; // null: the knob shows none
    const char* suffix = "";
    int decimals = 0;                          // 0: the value rounded to an integer
    int popupWidth = ValueDisplayLabel::defaultWidth;
    std::function<juce::String (float)> valueToText = {}; // empty: the value with the suffix
};

using Knobs = std::vector<Knob>;

/** Styles each knob as a rotary knob in knobColour and adds it to panel, captions each one that has a
    caption, and binds each to its parameter, whose ID becomes the knob's component ID. */
void addKnobs (juce::Component& panel, const Knobs&, juce::AudioProcessorValueTreeState&,
               juce::Colour knobColour, juce::Colour textColour);

/** A control's tooltip: its name and what it does. */
struct Tooltip
{
    const char* name;
    const char* description;
};

/** Gives each knob its tooltip, in the order of knobs; a knob that shows no pop-up ends its tooltip with its
    parameter's value, as the host's text shows it. */
void addTooltips (const Knobs&, std::initializer_list<Tooltip>);

/** Adds the pop-ups, hidden and above every child added before. */
void addPopups (juce::Component& panel, const Knobs&, const juce::AudioProcessorValueTreeState&, juce::Colour textColour);

/** Centres each pop-up on its knob's current bounds. */
void placePopups (const Knobs&);

/** Refreshes the text of each shown pop-up with its knob's decimals. */
void updatePopups (const Knobs&);

/** The icon on a black square at the right end of the title bar; a click gives the randomizer group's
    parameters new values. Added to panel, visible. */
void initRandomButton (juce::DrawableButton&, juce::Component& panel, juce::Colour textColour,
                       RandomManager&, int randomizerGroup);

/** The filter-type icons (low-pass, high-pass, band-pass, notch) bound to parameterID, already showing its
    value; added to panel, visible, with parameterID as its component ID. */
std::unique_ptr<vesk::gui::MultiIconToggleControl> makeFilterTypeToggle (juce::Component& panel, const juce::String& parameterID,
                                                                         juce::AudioProcessorValueTreeState&);

/** A grid item that fills its area. */
juce::GridItem fill (juce::Component&, const char* area);

/** A grid item of the given size, centred in its area. */
juce::GridItem centred (juce::Component&, const char* area, int width = knobSize, int height = knobSize);

/** Lays items out on the panel grid: a title row of titleRowHeight over four equal rows (caption, knobs,
    caption, knobs), the given number of equal columns, items centred in their areas. */
void layOut (juce::Component& panel, int columns, juce::StringArray areas, juce::Array<juce::GridItem> items);

/** The part of a panel of the given size that its grid covers. */
juce::Rectangle<int> getGridArea (int width, int height);

/** The random button's square at the right end of the title bar. */
juce::Rectangle<int> getRandomButtonBounds (juce::Rectangle<int> header);

/** The strip behind a group of knobs spanning topLeft to bottomRight: 8 units wider on each side, 4 taller. */
juce::Rectangle<float> getStripBounds (juce::Point<int> topLeft, juce::Point<int> bottomRight);
} // namespace mrv::PanelTools
