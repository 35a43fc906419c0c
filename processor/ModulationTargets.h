#pragma once

#include <array>
#include <atomic>

#include "processor/ParameterUIDS.h"
#include "processor/PluginProcessor.h"

namespace mrv
{

/** Where the processor keeps one modulation target: the raw values of the target and its two
    companions, and the source the engine copied at the start of its last block. */
struct ModulationSlots
{
    std::atomic<float>*& value;
    std::atomic<float>*& source;
    std::atomic<float>*& depth;
    const std::atomic<int>& blockSource;
};

/** One of the sixteen parameters an LFO can modulate. Its companions are the base ID followed by
    "_Mod_Source" (0 none, n = LFO n) and "_Mod_Depth" (percent). */
struct ModulationTarget
{
    juce::String ParameterUIDS::* id;   // the effect parameter's ID, or the LFO suffix with lfoIndex
    int lfoIndex;                        // -1 for an effect parameter, else the LFO's index 0..3
    const char* displayText;             // the patchbay's caption; nullptr when it has no strip
    const char* gridArea;                // the patchbay's layout area; nullptr when it has no strip
    int patchbayIndex;                   // place among the patchbay's strips; -1 when it has none
    int cordIndex;                       // place among the patchbay's cords; -1 when it has none
    bool randomized;                     // in the randomizer's source and depth groups
    ModulationSlots (*slots) (MorvaneAudioProcessor&);

    juce::String baseID (const ParameterUIDS&) const;
    juce::String sourceID (const ParameterUIDS& ids) const { return baseID (ids) + "_Mod_Source"; }
    juce::String depthID (const ParameterUIDS& ids) const  { return baseID (ids) + "_Mod_Depth"; }
    bool isOnPatchbay() const noexcept                      { return patchbayIndex >= 0; }
};

namespace detail
{
template <int lfo>
ModulationSlots lfoRateSlots (MorvaneAudioProcessor& p)
{
    auto& pointers = p.lfoParametersPointers[(size_t) lfo];
    return { pointers.rateHz, pointers.rateModSource, pointers.rateModDepth, p.lfoParameters[(size_t) lfo].rateModSource };
}
} // namespace detail

/** The sixteen modulation targets in the order the parameters are created, which is also the
    order of the parameters cache and of the randomizer's groups. The patchbay's strip and cord
    orders are given per target; the dry/wet mix is reachable only through the host and presets. */
inline constexpr std::array<ModulationTarget, 16> modulationTargets { {
    { &ParameterUIDS::bufferSize, -1, "BUF SIZE", "buf_size", 4, 4, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.bufferParametersPointers; return { r.sizeMs, r.sizeModSource, r.sizeModDepth, p.bufferParameters.sizeModSource }; } },
    { &ParameterUIDS::bufferRepeats, -1, "BUF LOOPS", "buf_times", 6, 5, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.bufferParametersPointers; return { r.repeats, r.repeatsModSource, r.repeatsModDepth, p.bufferParameters.repeatsModSource }; } },
    { &ParameterUIDS::bufferSpeed, -1, "BUF SPEED", "buf_speed", 5, 6, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.bufferParametersPointers; return { r.speed, r.speedModSource, r.speedModDepth, p.bufferParameters.speedModSource }; } },
    { &ParameterUIDS::bufferFilterCutoff, -1, "BUF CUT", "buf_cut", 7, 7, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.bufferParametersPointers; return { r.cutoff, r.cutoffModSource, r.cutoffModDepth, p.bufferParameters.cutoffModSource }; } },
    { &ParameterUIDS::grainDelaySize, -1, "GRAIN SIZE", "gr_size", 12, 8, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.grainDelayParametersPointers; return { r.sizeMs, r.sizeModSource, r.sizeModDepth, p.grainDelayParameters.sizeModSource }; } },
    { &ParameterUIDS::grainDelaySpeed, -1, "GRAIN SPEED", "gr_speed", 13, 9, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.grainDelayParametersPointers; return { r.speed, r.speedModSource, r.speedModDepth, p.grainDelayParameters.speedModSource }; } },
    { &ParameterUIDS::grainDelayFilterCutoff, -1, "GRAIN CUT", "gr_cut", 14, 10, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.grainDelayParametersPointers; return { r.cutoff, r.cutoffModSource, r.cutoffModDepth, p.grainDelayParameters.cutoffModSource }; } },
    { &ParameterUIDS::effectsMix, -1, "DEL SOURCE", "in_fx", 10, 14, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.effectsMixParametersPointers; return { r.mix, r.mixModSource, r.mixModDepth, p.effectsMixParameters.mixModSource }; } },
    { &ParameterUIDS::delayTime, -1, "DEL TIME", "dl_time", 8, 11, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.delayParametersPointers; return { r.timeMs, r.timeModSource, r.timeModDepth, p.delayParameters.timeModSource }; } },
    { &ParameterUIDS::delayFeedback, -1, "DEL FEED", "dl_feed", 9, 12, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.delayParametersPointers; return { r.feedback, r.feedbackModSource, r.feedbackModDepth, p.delayParameters.feedbackModSource }; } },
    { &ParameterUIDS::delayMix, -1, "DEL MIX", "dl_mix", 11, 13, true,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.delayParametersPointers; return { r.mix, r.mixModSource, r.mixModDepth, p.delayParameters.mixModSource }; } },
    { &ParameterUIDS::dryWet, -1, nullptr, nullptr, -1, -1, false,
      +[] (MorvaneAudioProcessor& p) -> ModulationSlots
      { auto& r = p.outputParametersPointers; return { r.dryWet, r.dryWetModSource, r.dryWetModDepth, p.outputParameters.dryWetModSource }; } },
    { &ParameterUIDS::lfoRate, 0, "LFO1 RATE", "rate1", 0, 0, true, &detail::lfoRateSlots<0> },
    { &ParameterUIDS::lfoRate, 1, "LFO2 RATE", "rate2", 1, 1, true, &detail::lfoRateSlots<1> },
    { &ParameterUIDS::lfoRate, 2, "LFO3 RATE", "rate3", 2, 2, true, &detail::lfoRateSlots<2> },
    { &ParameterUIDS::lfoRate, 3, "LFO4 RATE", "rate4", 3, 3, true, &detail::lfoRateSlots<3> },
} };

inline constexpr int numPatchbayTargets = 15;

namespace detail
{
template <int ModulationTarget::* place>
constexpr std::array<int, numPatchbayTargets> targetsBy()
{
    std::array<int, numPatchbayTargets> order {};

    for (int i = 0; i < (int) modulationTargets.size(); ++i)
        if (const int at = modulationTargets[(size_t) i].*place; at >= 0)
            order[(size_t) at] = i;

    return order;
}
} // namespace detail

/** Indices into modulationTargets in the order of the patchbay's strips, which is also the order
    in which it checks whether an LFO is in use. */
inline constexpr auto patchbayTargetOrder = detail::targetsBy<&ModulationTarget::patchbayIndex>();

/** Indices into modulationTargets in the order of the patchbay's cords. */
inline constexpr auto cordTargetOrder = detail::targetsBy<&ModulationTarget::cordIndex>();

/** True when the LFO (index 0..3) is the source of a patchbay target as the engine copied the
    sources at the start of its last block. Any thread; the reads are relaxed. */
bool isLFOInUse (MorvaneAudioProcessor&, int lfoIndex);

} // namespace mrv
