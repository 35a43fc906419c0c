#include "editor/MultiIconToggleControl.h"

#include "processor/ParameterWrite.h"

namespace vesk::gui
{
MultiIconToggleControl::MultiIconToggleControl (const juce::String& id, juce::AudioProcessorValueTreeState& state)
    : parameterID (id),
      apvts (state),
      value (state.getRawParameterValue (id))
{
    // A control of a parameter that does not exist keeps its first icon.
    jassert (value != nullptr);

    button.setWantsKeyboardFocus (false);
    button.onClick = [this] { stepToNextIcon(); };
    addAndMakeVisible (button);
}

MultiIconToggleControl::~MultiIconToggleControl() = default;

void MultiIconToggleControl::add_image (const void* data, size_t size)
{
    icons.push_back (juce::Drawable::createFromImageData (data, size));
}

void MultiIconToggleControl::stepToNextIcon()
{
    // The write below notifies listeners at once; a refresh run from one of them must not undo the step.
    const juce::ScopedValueSetter<bool> clicking (isClicking, true);

    index = index + 1 < (int) icons.size() ? index + 1 : 0;
    set_parameter_from_state();
}

void MultiIconToggleControl::set_parameter_from_state()
{
    if (auto* parameter = apvts.getParameter (parameterID))
        mrv::setParameterInGesture (*parameter, parameter->convertTo0to1 ((float) index));
}

void MultiIconToggleControl::update()
{
    if (isClicking || value == nullptr)
        return;

    // Compared as a double first, so a value that is not a number never reaches the conversion.
    const auto v = (double) value->load (std::memory_order_relaxed);

    if (! (v > -1.0 && v < (double) icons.size()))
        return;

    if (const auto shown = (int) v; shown != index)
    {
        index = shown;
        repaint();
    }
}

void MultiIconToggleControl::paint (juce::Graphics& g)
{
    if (index < (int) icons.size() && icons[(size_t) index] != nullptr)
        icons[(size_t) index]->drawWithin (g, button.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void MultiIconToggleControl::resized()
{
    button.setBounds (getLocalBounds());
}
} // namespace vesk::gui
