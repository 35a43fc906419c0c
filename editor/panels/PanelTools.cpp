/*
 * Helpers the panels call in a fixed order. addKnobs styles and binds each Knob record, addPopups
 * creates the pop-ups the records point to, and addTooltips pairs tooltips with records by
 * position. In resized, layOut places everything on the shared grid before placePopups centres the
 * pop-ups on the knobs' new bounds. The records hold references into the panel, so these functions
 * fill the panel's own attachment and pop-up members through them.
 */
#include "editor/panels/PanelTools.h"

#include "editor/MultiIconToggleControl.h"
#include "editor/UITools.h"
#include "processor/PluginProcessor.h"
#include "processor/RandomManager.h"

#include <BinaryData.h>

namespace mrv::PanelTools
{
void addKnobs (juce::Component& panel, const Knobs& knobs, juce::AudioProcessorValueTreeState& apvts,
               juce::Colour knobColour, juce::Colour textColour)
{
    for (const auto& knob : knobs)
    {
        UITools::init_rotary_knob (knob.slider, knobColour);
        knob.slider.setComponentID (knob.parameterID);
        panel.addAndMakeVisible (knob.slider);

        if (knob.caption != nullptr)
            UITools::init_knob_label (*knob.caption, &panel, knob.captionText, textColour);

        // Stored through the record's reference, so the attachment is owned by the panel's member.
        // It takes its range and value from the parameter after the rotary style is applied.
        knob.attachment = std::make_unique<SliderAttachment> (apvts, knob.parameterID, knob.slider);
    }
}

void addTooltips (const Knobs& knobs, std::initializer_list<Tooltip> tooltips)
{
    // With fewer tooltips than knobs the loop stops early and the remaining knobs get none. Extra
    // tooltips are ignored, and only debug builds assert that the counts match.
    jassert (knobs.size() == tooltips.size());
    auto tooltip = tooltips.begin();

    for (const auto& knob : knobs)
    {
        if (tooltip == tooltips.end())
            break;

        // A knob with a pop-up passes an empty string. One without passes its parameter ID, so its
        // tooltip ends with the host's value text.
        UITools::set_tooltip (knob.slider, tooltip->name, tooltip->description, knob.popup == nullptr ? knob.parameterID : juce::String());
        ++tooltip;
    }
}

void addPopups (juce::Component& panel, const Knobs& knobs, const juce::AudioProcessorValueTreeState& apvts, juce::Colour textColour)
{
    for (const auto& knob : knobs)
    {
        if (knob.popup == nullptr)
            continue;

        auto& popup = *knob.popup;
        // A decimals of 0 sets the pop-up's integer flag. An empty valueToText leaves the
        // value-with-suffix text.
        popup = std::make_unique<ValueDisplayLabel> (knob.slider, apvts, knob.parameterID, knob.suffix, textColour,
                                                     knob.decimals == 0, knob.valueToText);
        // Added hidden, on top of every child added so far.
        panel.addChildComponent (*popup);
    }
}

void placePopups (const Knobs& knobs)
{
    // Reads the knobs' current bounds, so it is only right once they have been laid out.
    for (const auto& knob : knobs)
        if (knob.popup != nullptr)
            (*knob.popup)->setBounds (ValueDisplayLabel::getBoundsOver (knob.slider.getBounds(), knob.popupWidth));
}

void updatePopups (const Knobs& knobs)
{
    for (const auto& knob : knobs)
        if (knob.popup != nullptr)
            (*knob.popup)->update (knob.decimals);
}

void initRandomButton (juce::DrawableButton& button, juce::Component& panel, juce::Colour textColour,
                       RandomManager& randomManager, int randomizerGroup)
{
    UITools::init_icon_button (button, panel, BinaryData::Icon_Random_svg, (size_t) BinaryData::Icon_Random_svgSize,
                               juce::Colours::white, juce::Colours::white, textColour.withMultipliedBrightness (0.7f));

    // A black square, continuing the title bar under the icon.
    button.setColour (juce::DrawableButton::backgroundColourId, juce::Colours::black);
    button.setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::black);

    // The manager is captured by reference, so it must outlive the button. A click does nothing
    // while the manager has no processor.
    button.onClick = [&randomManager, randomizerGroup]
    {
        if (randomManager.processor != nullptr)
            randomManager.processor->parametersRandomizer.randomizeParameters (randomizerGroup);
    };
}

std::unique_ptr<vesk::gui::MultiIconToggleControl> makeFilterTypeToggle (juce::Component& panel, const juce::String& parameterID,
                                                                         juce::AudioProcessorValueTreeState& apvts)
{
    auto toggle = std::make_unique<vesk::gui::MultiIconToggleControl> (parameterID, apvts);
    toggle->add_image (BinaryData::filter_lpf_svg, (size_t) BinaryData::filter_lpf_svgSize);
    toggle->add_image (BinaryData::filter_hpf_svg, (size_t) BinaryData::filter_hpf_svgSize);
    toggle->add_image (BinaryData::filter_bpf_svg, (size_t) BinaryData::filter_bpf_svgSize);
    toggle->add_image (BinaryData::filter_notch_svg, (size_t) BinaryData::filter_notch_svgSize);
    toggle->setComponentID (parameterID);

    // Shows the stored type from the start, not only from the first refresh.
    toggle->update();
    panel.addAndMakeVisible (*toggle);
    return toggle;
}

juce::GridItem fill (juce::Component& component, const char* area)
{
    return juce::GridItem (component).withArea (area);
}

juce::GridItem centred (juce::Component& component, const char* area, int width, int height)
{
    return fill (component, area).withSize ((float) width, (float) height);
}

void layOut (juce::Component& panel, int columns, juce::StringArray areas, juce::Array<juce::GridItem> items)
{
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;

    auto grid = UITools::centred_grid();

    // One fixed title row, then four rows sharing the rest of the height equally.
    grid.templateRows = { Track (juce::Grid::Px (titleRowHeight)), Track (Fr (1)), Track (Fr (1)), Track (Fr (1)), Track (Fr (1)) };

    for (int i = 0; i < columns; ++i)
        grid.templateColumns.add (Track (Fr (1)));

    grid.templateAreas = std::move (areas);
    grid.items = std::move (items);

    // The grid spans the full width and the height less bottomMargin, never below zero: a panel
    // 100 high lays out in 88.
    UITools::perform_grid_layout (grid, getGridArea (panel.getWidth(), panel.getHeight()));
}

juce::Rectangle<int> getGridArea (int width, int height)
{
    return { 0, 0, width, juce::jmax (0, height - bottomMargin) };
}

juce::Rectangle<int> getRandomButtonBounds (juce::Rectangle<int> header)
{
    // Example: a header 28 high ending at x 200 gives a 20-unit square at x 170, 4 units below the
    // header's top, so it ends 10 units short of the right edge.
    const auto side = header.getHeight() - 8;
    return { header.getRight() - header.getHeight() - 2, header.getY() + 4, side, side };
}

juce::Rectangle<float> getStripBounds (juce::Point<int> topLeft, juce::Point<int> bottomRight)
{
    // Example: a knob from (10, 50) to (50, 90) gets a strip from (2, 46) to (58, 94).
    return juce::Rectangle<int> (topLeft, bottomRight).toFloat().expanded (8.0f, 4.0f);
}
} // namespace mrv::PanelTools
