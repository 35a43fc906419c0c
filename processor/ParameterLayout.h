#pragma once

#include <array>
#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterRanges.h"
#include "processor/ParameterUIDS.h"
#include "engine/ModulationRule.h"

namespace mrv
{

/** How one parameter is created; a modulation target (see ModulationTargets.h) gets its source
    and depth companions right after it. */
struct ParameterDefinition
{
    juce::String ParameterUIDS::* id;   // the ID, or for an LFO parameter the suffix
    const char* name;                    // for an LFO parameter the tail after "LFO n"
    const char* label;
    juce::NormalisableRange<float> ParameterRanges::* range;
    float defaultValue;
    const std::function<juce::String (float)>* valueToText;   // nullptr: JUCE's default text
};

inline constexpr int numLFOs = engine::numLFOs;

/** The 22 effect parameters in creation order, which is the order of ParameterUIDS. */
const std::array<ParameterDefinition, 22>& effectParameterDefinitions();

/** The parameters of each LFO in creation order: rate, synced rate, sync, wave. */
const std::array<ParameterDefinition, 4>& lfoParameterDefinitions();

/** All 70 parameters in host order: the effect parameters, then LFO 1 to 4, each modulation
    target followed by its source and depth. Built whole before the parameter state exists, so
    nothing is added to the state once its timer runs. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace mrv
