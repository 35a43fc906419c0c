#include "editor/UITools.h"

#include <vector>

namespace mrv::UITools
{
void init_knob_label (juce::Label& label, juce::Component* parent, const juce::String& text, const juce::Colour& colour)
{
    jassert (parent != nullptr);

    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (juce::Font (12.0f));
    label.setText (text, juce::dontSendNotification);
    label.setVisible (true);

    if (parent != nullptr)
        parent->addChildComponent (label);
}

void perform_grid_layout (juce::Grid& grid, juce::Rectangle<int> area)
{
    // The grid only computes the float bounds; each component is then placed once, already rounded.
    std::vector<juce::Component*> components;
    components.reserve ((size_t) grid.items.size());

    for (auto& item : grid.items)
    {
        components.push_back (item.associatedComponent);
        item.associatedComponent = nullptr;
    }

    grid.performLayout (area);

    for (int i = 0; i < grid.items.size(); ++i)
    {
        auto& item = grid.items.getReference (i);
        item.associatedComponent = components[(size_t) i];

        if (item.associatedComponent != nullptr)
            item.associatedComponent->setBounds (item.currentBounds.toNearestIntEdges());
    }
}
} // namespace mrv::UITools
