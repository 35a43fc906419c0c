#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mrv
{
/** Sets the parameter's normalised value framed by one change gesture (begin, set and notify, end),
    so the host records it as one complete edit. Every editor write of a parameter outside an
    attachment goes through here. Message thread. */
void setParameterInGesture (juce::AudioProcessorParameter&, float normalisedValue);
} // namespace mrv
