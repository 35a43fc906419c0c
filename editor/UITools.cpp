/*
 * Provides helpers the editor uses to set up labels, rotary knobs, recoloured icon buttons and
 * tooltips, and to keep a component tree from taking keyboard focus. Grids are built by
 * centred_grid or centred_row and placed with perform_grid_layout, which sets each component's
 * bounds once, already rounded. paint_strips draws the background and the rounded panels behind
 * controls.
 */
#include "editor/UITools.h"

#include <vector>

namespace mrv::UITools
{
void init_knob_label (juce::Label& label, juce::Component* parent, const juce::String& text, const juce::Colour& colour)
{
    // A null parent fails the assertion in debug builds; in release it leaves the label set up but
    // added to nothing.
    jassert (parent != nullptr);

    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (juce::Font (12.0f));
    label.setText (text, juce::dontSendNotification);
    // Made visible first, because addChildComponent adds the label without changing its
    // visibility.
    label.setVisible (true);

    if (parent != nullptr)
        parent->addChildComponent (label);
}

void init_rotary_knob (juce::Slider& slider, juce::Colour fillColour)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setColour (juce::Slider::rotarySliderFillColourId, fillColour);
}

void init_icon_button (juce::DrawableButton& button, juce::Component& parent, const void* svgData, size_t svgSize,
                       juce::Colour iconColour, juce::Colour normalColour, juce::Colour pressedColour)
{
    // Two drawables are parsed from the same data, since each is recoloured differently; either is
    // null if the data does not parse.
    const auto normal = juce::Drawable::createFromImageData (svgData, svgSize);
    const auto down = juce::Drawable::createFromImageData (svgData, svgSize);

    // The icon colour is swapped only when it differs from the normal colour.
    if (normal != nullptr && normalColour != iconColour)
        normal->replaceColour (iconColour, normalColour);

    if (down != nullptr)
        down->replaceColour (iconColour, pressedColour);

    // The pressed image serves both while the button is held down and while it is toggled on.
    button.setImages (normal.get(), nullptr, down.get(), nullptr, down.get());
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    button.setOpaque (false);
    parent.addAndMakeVisible (button);
}

void set_tooltip (juce::Component& control, const juce::String& name, const juce::String& description,
                  const juce::String& valueParameterID)
{
    const auto text = name + "\n" + description;

    // Components that take tooltips get the text; others keep it as help text.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&control))
        client->setTooltip (text);
    else
        control.setHelpText (text);

    // The parameter ID is stored only when given; an empty ID leaves any stored property as it
    // was.
    if (valueParameterID.isNotEmpty())
        control.getProperties().set (tooltipValueProperty, valueParameterID);
}

void leave_keys_to_host (juce::Component& root)
{
    root.setWantsKeyboardFocus (false);
    root.setMouseClickGrabsKeyboardFocus (false);

    // Recurses through every descendant, so no component in the tree takes keyboard focus from a
    // click.
    for (auto* child : root.getChildren())
        leave_keys_to_host (*child);
}

juce::Grid centred_grid()
{
    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::center;
    grid.alignItems = juce::Grid::AlignItems::center;
    grid.justifyContent = juce::Grid::JustifyContent::center;
    grid.alignContent = juce::Grid::AlignContent::center;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    return grid;
}

juce::Grid centred_row (std::initializer_list<int> columnFractions, const juce::String& areas)
{
    auto grid = centred_grid();
    // One row of 1fr, with columns in proportion to the fractions: {1, 2} gives a third and two
    // thirds of the width.
    grid.templateRows = { juce::Grid::TrackInfo (juce::Grid::Fr (1)) };

    for (const auto fraction : columnFractions)
        grid.templateColumns.add (juce::Grid::TrackInfo (juce::Grid::Fr (fraction)));

    grid.templateAreas = { areas };
    return grid;
}

void perform_grid_layout (juce::Grid& grid, juce::Rectangle<int> area)
{
    // The grid only computes the float bounds; each component is then placed once, already rounded.
    std::vector<juce::Component*> components;
    components.reserve ((size_t) grid.items.size());

    for (auto& item : grid.items)
    {
        components.push_back (item.associatedComponent);
        // Detached so that performLayout only computes currentBounds and moves no component.
        item.associatedComponent = nullptr;
    }

    grid.performLayout (area);

    for (int i = 0; i < grid.items.size(); ++i)
    {
        auto& item = grid.items.getReference (i);
        // Components are reattached by index. Each gets its bounds with edges rounded: x 10.4 and
        // width 20.4 give edges 10 and 31, so width 21.
        item.associatedComponent = components[(size_t) i];

        if (item.associatedComponent != nullptr)
            item.associatedComponent->setBounds (item.currentBounds.toNearestIntEdges());
    }
}

void paint_strips (juce::Graphics& g, const Palette& palette, std::initializer_list<juce::Rectangle<float>> strips)
{
    // Fills the background, then each strip as a panel with 8 px corners.
    g.fillAll (palette.backgroundColour);
    g.setColour (palette.panelColour);

    for (const auto& strip : strips)
        g.fillRoundedRectangle (strip, 8.0f);
}
} // namespace mrv::UITools
