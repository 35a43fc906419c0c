#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace mrv
{
/** Sets the parameter's normalised value and sends the same value to its listeners, which is what
    tells the host and the parameter state. Message thread. */
void setParameterNotifyingListeners (juce::AudioProcessorParameter&, float normalisedValue);

/** The same write framed by one change gesture (begin, set, notify, end), so the host records it as
    one complete edit. Every editor write of a parameter outside an attachment goes through here. */
void setParameterInGesture (juce::AudioProcessorParameter&, float normalisedValue);
} // namespace mrv
