#include "processor/ParameterWrite.h"

namespace mrv
{
void setParameterNotifyingListeners (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.setValue (normalisedValue);
    parameter.sendValueChangedMessageToListeners (normalisedValue);
}

void setParameterInGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    setParameterNotifyingListeners (parameter, normalisedValue);
    parameter.endChangeGesture();
}
} // namespace mrv
