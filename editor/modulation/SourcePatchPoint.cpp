#include "editor/modulation/SourcePatchPoint.h"

#include "editor/modulation/PatchPointRings.h"

SourcePatchPoint::SourcePatchPoint (int number)
    : lfoNumber (number)
{
    setOpaque (false);
}

SourcePatchPoint::~SourcePatchPoint() = default;

void SourcePatchPoint::mouseDrag (const juce::MouseEvent&)
{
    // The container ignores the call while a drag from this point is running, so one drag starts.
    if (auto* container = findParentComponentOfClass<juce::DragAndDropContainer>())
        container->startDragging (juce::var (lfoNumber), this, juce::ScaledImage(), false);
}

void SourcePatchPoint::paint (juce::Graphics& g)
{
    PatchPointRings::centredIn (getWidth(), getHeight(), diameter).paint (g, palette->lfoKnobColour);
}
