#pragma once

#include <functional>
#include <juce_core/juce_core.h>

// Value-to-text functions handed to the parameters. Each takes the plain
// (unnormalised) value and returns the text shown for it. Stateless; any thread.

namespace mrv
{
extern const std::function<juce::String (float)> getModSourceParameterText;   // "NONE", "LFO n"
extern const std::function<juce::String (float)> getFilterModeParameterText;  // "LPF" .. "NOTCH"
extern const std::function<juce::String (float)> getBoolParameterText;        // "OFF" below 0.5, else "ON"
extern const std::function<juce::String (float)> getLFOWaveParameterText;     // "SINE" .. "SMOOTH RANDOM"
} // namespace mrv

namespace vesklib
{
extern const std::function<juce::String (float)> getPercentParameterText;            // "50.00 %"
extern const std::function<juce::String (float)> getMillisecondsParameterText;       // "30 Ms"
extern const std::function<juce::String (float)> getHertzParameterText;              // "11000 Hz"
extern const std::function<juce::String (float)> getHertzWithDecimalsParameterText;  // "1.000 Hz"
extern const std::function<juce::String (float)> getDecibelsParameterText;           // "+0.00 dB", "-INF dB"
} // namespace vesklib

extern const std::function<juce::String (float)> integerValueToText;  // "4"
extern const std::function<juce::String (float)> speedValueToText;    // "1.00 x"
extern const std::function<juce::String (float)> syncValueToText;     // "1/8D"
