/*
 * These ranges are copied into parameters through member pointers in the definition tables, so
 * changing a member changes every parameter that names it. A skew below 1 gives the low end more
 * of the normalised travel. For example, bufferSizeRange at normalised 0.5 is 1 + 999 × 0.5² ≈ 251
 * ms rather than 500. Ranges with interval 1 back switches and choice lists, such as
 * filterModeRange 0..3 for four modes.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace mrv
{

// Value ranges shared by the parameters: (start, end, interval, skew).
// The engine takes its modulation ceilings from the range ends.
struct ParameterRanges
{
    juce::NormalisableRange<float> percentRange { 0.0f, 100.0f, 0.01f, 1.0f };
    juce::NormalisableRange<float> toggleRange { 0.0f, 1.0f, 1.0f, 1.0f };
    juce::NormalisableRange<float> decibelRange { -70.0f, 6.0f, 0.001f, 1.5f };
    juce::NormalisableRange<float> modSourceRange { 0.0f, 4.0f, 1.0f, 1.0f };
    juce::NormalisableRange<float> bufferSizeRange { 1.0f, 1000.0f, 1.0f, 0.5f };
    juce::NormalisableRange<float> repeatsRange { 1.0f, 64.0f, 1.0f, 0.8f };
    juce::NormalisableRange<float> bufferSpeedRange { -2.0f, 2.0f, 0.001f, 1.0f };
    juce::NormalisableRange<float> grainSizeRange { 10.0f, 500.0f, 1.0f, 0.5f };
    juce::NormalisableRange<float> grainSpeedRange { 0.5f, 2.0f, 0.001f, 1.0f };
    juce::NormalisableRange<float> cutoffRange { 60.0f, 18000.0f, 1.0f, 0.5f };
    juce::NormalisableRange<float> resonanceRange { 0.0f, 100.0f, 0.01f, 0.5f };
    juce::NormalisableRange<float> filterModeRange { 0.0f, 3.0f, 1.0f, 1.0f };
    juce::NormalisableRange<float> delayTimeRange { 1.0f, 1000.0f, 1.0f, 0.3f };
    juce::NormalisableRange<float> delaySyncedTimeRange { 3.0f, 24.0f, 1.0f, 1.0f };
    juce::NormalisableRange<float> lfoRateRange { 0.01f, 40.0f, 0.001f, 0.3f };
    // The LFO synced rate can use indices 0..24, while delaySyncedTimeRange allows only 3..24 of
    // the same sync list.
    juce::NormalisableRange<float> lfoSyncedRateRange { 0.0f, 24.0f, 1.0f, 1.0f };
    juce::NormalisableRange<float> lfoWaveRange { 0.0f, 6.0f, 1.0f, 1.0f };
};

} // namespace mrv
