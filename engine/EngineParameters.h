#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

// Per-block parameter copies the engine reads: the processor fills them from the parameters once
// per block. The integer modulation sources are also read by the editor, so they are relaxed atomics.

struct BufferParameters
{
    float sizeMs { 20.0f };
    int repeats { 4 };
    float speed { 1.0f };
    float resonance { 0.0f };
    int filterMode { 0 };
    std::atomic<int> cutoffModSource { 0 };
    float cutoffModDepth { 0.0f };
    juce::SmoothedValue<float> cutoff { 11000.0f };
    std::atomic<int> sizeModSource { 0 };
    float sizeModDepth { 0.0f };
    std::atomic<int> repeatsModSource { 0 };
    float repeatsModDepth { 0.0f };
    std::atomic<int> speedModSource { 0 };
    float speedModDepth { 0.0f };
};

struct GrainDelayParameters
{
    float sizeMs { 100.0f };
    float sizeJitter { 0.0f };
    float speed { 1.0f };
    float speedJitter { 0.0f };
    float ampJitter { 0.0f };
    float resonance { 0.0f };
    int filterMode { 0 };
    std::atomic<int> cutoffModSource { 0 };
    float cutoffModDepth { 0.0f };
    juce::SmoothedValue<float> cutoff { 11000.0f };
    std::atomic<int> sizeModSource { 0 };
    float sizeModDepth { 0.0f };
    std::atomic<int> speedModSource { 0 };
    float speedModDepth { 0.0f };
    int numGrains { 16 };
};

struct EffectsMixParameters
{
    juce::SmoothedValue<float> mix { 0.0f };
    std::atomic<int> mixModSource { 0 };
    float mixModDepth { 0.0f };
};

struct DelayParameters
{
    float timeMs { 30.0f };
    int syncedTimeIndex { 0 };
    bool isSynced { false };
    float feedback { 0.0f };
    juce::SmoothedValue<float> mix { 0.0f };
    std::atomic<int> timeModSource { 0 };
    float timeModDepth { 0.0f };
    std::atomic<int> feedbackModSource { 0 };
    float feedbackModDepth { 0.0f };
    std::atomic<int> mixModSource { 0 };
    float mixModDepth { 0.0f };
};

struct OutputParameters
{
    juce::SmoothedValue<float> gain { 1.0f };
    juce::SmoothedValue<float> dryWet { 0.5f };
    std::atomic<int> dryWetModSource { 0 };
    float dryWetModDepth { 0.0f };
};

// Tops of the modulation rule, taken from the ends of the parameters' ranges: a modulated value
// moves from its base towards these. The percent targets top out at 1 and the LFO rates at the
// LFO's own ceilings, so neither is listed. The processor fills it from its range table.
struct ModulationCeilings
{
    float bufferSizeMs { 1000.0f };
    float repeats { 64.0f };
    float bufferSpeed { 2.0f };
    float cutoffHz { 18000.0f };
    float grainSizeMs { 500.0f };
    float grainSpeed { 2.0f };
    float delayTimeMs { 1000.0f };
    float delaySyncedIndex { 24.0f };
};
