/*
 * Suffix "Rate" with index 0 gives "LFO_1_Rate".
 */
#include "ParameterUIDS.h"

namespace mrv
{

juce::String createLFOParameterUID (const juce::String& suffix, int index)
{
    return "LFO_" + juce::String (index + 1) + "_" + suffix;
}

} // namespace mrv
