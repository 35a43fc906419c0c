#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace mrv
{
/** A value chosen for a parameter, to be written later. */
struct ParameterValue
{
    juce::RangedAudioParameter* parameter = nullptr;
    float normalisedValue = 0.0f;
};

/** Sets the parameter's normalised value framed by one change gesture (begin, set and notify, end),
    so the host records it as one complete edit. Every editor write of a parameter outside an
    attachment goes through here. Message thread. */
void setParameterInGesture (juce::AudioProcessorParameter&, float normalisedValue);
} // namespace mrv
