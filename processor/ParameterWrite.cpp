/*
 * The begin, set and end order brackets the host notification as one edit.
 */
#include "processor/ParameterWrite.h"

namespace mrv
{
void setParameterInGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
} // namespace mrv
