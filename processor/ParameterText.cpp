/*
 * The value-to-text functions are global std::function objects whose addresses the definition
 * tables hold, and makeParameter copies each one into its parameter. Choice texts round to the
 * nearest index, so 2.4 on a mod source shows "LFO 2" and 0 shows "NONE". Out-of-range indices are
 * handled per list: filter mode clamps (5 gives "NOTCH"), the LFO wave returns an empty string,
 * and the sync text is left to SyncTranslator. Decibels at or below -70, the bottom of
 * decibelRange, show "-INF dB", and values of 0 or more gain a plus sign, so 0 shows "+0.00 dB".
 */
#include "ParameterText.h"
#include "SyncTranslator.h"

namespace mrv
{

const std::function<juce::String (float)> getModSourceParameterText = [] (float value) -> juce::String
{
    const auto source = juce::roundToInt (value);
    return source == 0 ? juce::String ("NONE") : "LFO " + juce::String (source);
};

const std::function<juce::String (float)> getFilterModeParameterText = [] (float value) -> juce::String
{
    static constexpr const char* names[] { "LPF", "HPF", "BPF", "NOTCH" };
    return names[juce::jlimit (0, 3, juce::roundToInt (value))];
};

const std::function<juce::String (float)> getBoolParameterText = [] (float value) -> juce::String
{
    // Exactly 0.5 shows "ON".
    return value < 0.5f ? "OFF" : "ON";
};

const std::function<juce::String (float)> getLFOWaveParameterText = [] (float value) -> juce::String
{
    static constexpr const char* names[] { "SINE", "SQUARE", "SAW UP", "SAW DOWN", "TRIANGLE", "RANDOM", "SMOOTH RANDOM" };
    const auto wave = juce::roundToInt (value);
    return juce::isPositiveAndBelow (wave, (int) std::size (names)) ? juce::String (names[wave]) : juce::String();
};

} // namespace mrv

namespace vesklib
{

const std::function<juce::String (float)> getPercentParameterText = [] (float value) -> juce::String
{
    return juce::String (value, 2) + " %";
};

const std::function<juce::String (float)> getMillisecondsParameterText = [] (float value) -> juce::String
{
    return juce::String (juce::roundToInt (value)) + " Ms";
};

const std::function<juce::String (float)> getHertzParameterText = [] (float value) -> juce::String
{
    return juce::String (juce::roundToInt (value)) + " Hz";
};

const std::function<juce::String (float)> getHertzWithDecimalsParameterText = [] (float value) -> juce::String
{
    return juce::String (value, 3) + " Hz";
};

const std::function<juce::String (float)> getDecibelsParameterText = [] (float value) -> juce::String
{
    if (value <= -70.0f)
        return "-INF dB";

    return (value >= 0.0f ? "+" : "") + juce::String (value, 2) + " dB";
};

} // namespace vesklib

const std::function<juce::String (float)> integerValueToText = [] (float value) -> juce::String
{
    return juce::String (juce::roundToInt (value));
};

const std::function<juce::String (float)> speedValueToText = [] (float value) -> juce::String
{
    return juce::String (value, 2) + " x";
};

const std::function<juce::String (float)> syncValueToText = [] (float value) -> juce::String
{
    return SyncTranslator::syncEnumToString (juce::roundToInt (value));
};
