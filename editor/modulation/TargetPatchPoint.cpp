/*
 * Binds a socket to one modulation-source parameter and turns drops and pop-up clicks into gesture
 * writes on that parameter. The parameter's range is copied at construction so LFO numbers convert
 * to and from normalised values. Paint reads the current source back every time instead of caching
 * it. Drag enter and exit only toggle the highlight, and a drop clears it too.
 */
#include "editor/modulation/TargetPatchPoint.h"

#include "editor/modulation/PatchPointRings.h"
#include "processor/ParameterWrite.h"

TargetPatchPoint::TargetPatchPoint (juce::AudioProcessorValueTreeState& apvts, const juce::String& sourceParameterID,
                                    juce::Colour idle)
    : idleColour (idle),
      parameter (apvts.getParameter (sourceParameterID)),
      parameterID (sourceParameterID),
      range (parameter != nullptr ? parameter->getNormalisableRange() : juce::NormalisableRange<float>())
{
    jassert (parameter != nullptr);
}

TargetPatchPoint::~TargetPatchPoint() = default;

int TargetPatchPoint::sourceFromDescription (const juce::var& description, int highestSource)
{
    // Only integer vars count, so a string or double description is rejected.
    if (! (description.isInt() || description.isInt64()))
        return 0;

    const auto n = (juce::int64) description;
    // With highestSource 4, a description of 3 gives 3, while 0 or 5 gives 0.
    return n >= 1 && n <= highestSource ? (int) n : 0;
}

int TargetPatchPoint::getSource() const
{
    // Denormalises and rounds: with a 0..4 range, a stored 0.75 gives 3.
    return parameter != nullptr ? juce::roundToInt (range.convertFrom0to1 (parameter->getValue())) : 0;
}

void TargetPatchPoint::setConnected (bool isNowConnected)
{
    // exchange returns the old state, so repaint runs only on a real change.
    if (std::exchange (connected, isNowConnected) != isNowConnected)
        repaint();
}

void TargetPatchPoint::setDragOver (bool isOver)
{
    dragOver = isOver;
    repaint();
}

void TargetPatchPoint::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || parameter == nullptr)
        return;

    // The depth stays, so a later connection comes back at the same depth.
    mrv::setParameterInGesture (*parameter, 0.0f);
    repaint();
}

void TargetPatchPoint::itemDragEnter (const SourceDetails&)
{
    setDragOver (true);
}

void TargetPatchPoint::itemDragExit (const SourceDetails&)
{
    setDragOver (false);
}

void TargetPatchPoint::itemDropped (const SourceDetails& details)
{
    // A target has one source slot: the new LFO replaces the old one; the depth is not touched.
    if (const auto lfo = sourceFromDescription (details.description, (int) range.end); lfo > 0 && parameter != nullptr)
        mrv::setParameterInGesture (*parameter, range.convertTo0to1 ((float) lfo));

    setDragOver (false);
}

void TargetPatchPoint::paint (juce::Graphics& g)
{
    const auto ring = dragOver || getSource() > 0 ? palette->cableColour : idleColour;
    PatchPointRings::centredIn (getWidth(), getHeight(), dragOver ? dragOverDiameter : restDiameter).paint (g, ring);
}
