#pragma once

#include <juce_core/juce_core.h>

namespace mrv
{

// Text IDs of the effect parameters, followed by the suffixes of the per-LFO parameters.
// The texts are the keys of presets and host states.
struct ParameterUIDS
{
    juce::String bufferSize { "Buffer_Size" };
    juce::String bufferRepeats { "Buffer_Repeats" };
    juce::String bufferSpeed { "Buffer_Speed" };
    juce::String bufferFilterCutoff { "Buffer_Filter_Cutoff" };
    juce::String bufferFilterResonance { "Buffer_Filter_Resonance" };
    juce::String bufferFilterMode { "Buffer_Filter_Mode" };
    juce::String grainDelaySize { "Grain_Delay_Size" };
    juce::String grainDelaySizeJitter { "Grain_Delay_Size_Jitter" };
    juce::String grainDelaySpeed { "Grain_Delay_Speed" };
    juce::String grainDelaySpeedJitter { "Grain_Delay_Speed_Jitter" };
    juce::String grainDelayAmpJitter { "Grain_Delay_Amp_Jitter" };
    juce::String grainDelayFilterCutoff { "grainDelay_Filter_Cutoff" };
    juce::String grainDelayFilterResonance { "grainDelay_Filter_Resonance" };
    juce::String grainDelayFilterMode { "grainDelay_Filter_Mode" };
    juce::String effectsMix { "Effects_Mix" };
    juce::String delayTime { "Delay_Time" };
    juce::String delaySyncedTime { "Delay_Synced_Time" };
    juce::String delaySync { "Delay_Sync" };
    juce::String delayFeedback { "Delay_Feedback" };
    juce::String delayMix { "Delay_Mix" };
    juce::String outputAmplitude { "Output_Amplitude" };
    juce::String dryWet { "Dry_Wet" };

    // suffixes for createLFOParameterUID
    juce::String lfoRate { "Rate" };
    juce::String lfoSyncedRate { "Synced_Rate" };
    juce::String lfoSync { "Sync" };
    juce::String lfoWave { "Wave" };
};

// "LFO_" + (index + 1) + "_" + suffix; index is zero-based and not range-checked.
juce::String createLFOParameterUID (const juce::String& suffix, int index);

} // namespace mrv
