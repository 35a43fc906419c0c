/*
 * Pairs each engine-side parameter struct with a struct of pointers to the raw atomic float values
 * it is copied from, for the buffer, grain delay, effects mix, delay and output stages. The
 * pointer structs hold only floats, so integer and boolean values must be converted when a block's
 * copy is taken. The smoothed fields ramp towards each new target instead of jumping. Every
 * pointer starts null and must be bound before the first block reads it.
 */
#pragma once

#include <atomic>
#include <juce_audio_basics/juce_audio_basics.h>

// Per-block parameter copies taken by the engine, each beside the record of
// raw parameter values it is read from. The integer modulation sources are
// also read by the editor, so they are relaxed atomics.

struct BufferParameters
{
    float sizeMs { 20.0f };
    int repeats { 4 };
    float speed { 1.0f };
    float resonance { 0.0f };
    int filterMode { 0 };
    // This is atomic because the editor reads it. std::atomic cannot be copied, so none of these
    // parameter structs can be copied or assigned as a whole; their fields must be set one by one.
    std::atomic<int> cutoffModSource { 0 };
    float cutoffModDepth { 0.0f };
    // A SmoothedValue built with 11000 starts with both its current and target value at 11000, so
    // the first block does not ramp up from zero.
    juce::SmoothedValue<float> cutoff { 11000.0f };
    std::atomic<int> sizeModSource { 0 };
    float sizeModDepth { 0.0f };
    std::atomic<int> repeatsModSource { 0 };
    float repeatsModDepth { 0.0f };
    std::atomic<int> speedModSource { 0 };
    float speedModDepth { 0.0f };
};

// ModulationSlots binds references to these pointer members themselves, not to what they point at.
// A slot taken from them is only valid while this struct lives.
struct BufferParametersPointers
{
    std::atomic<float>* sizeMs { nullptr };
    std::atomic<float>* repeats { nullptr };
    std::atomic<float>* speed { nullptr };
    std::atomic<float>* cutoff { nullptr };
    std::atomic<float>* resonance { nullptr };
    // This is a float even though the engine copy is an int, as it is for every mod source pointer
    // here.
    std::atomic<float>* filterMode { nullptr };
    std::atomic<float>* cutoffModSource { nullptr };
    std::atomic<float>* cutoffModDepth { nullptr };
    std::atomic<float>* sizeModSource { nullptr };
    std::atomic<float>* sizeModDepth { nullptr };
    std::atomic<float>* repeatsModSource { nullptr };
    std::atomic<float>* repeatsModDepth { nullptr };
    std::atomic<float>* speedModSource { nullptr };
    std::atomic<float>* speedModDepth { nullptr };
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
    // No member of GrainDelayParametersPointers corresponds to this count.
    int numGrains { 16 };
};

struct GrainDelayParametersPointers
{
    std::atomic<float>* sizeMs { nullptr };
    std::atomic<float>* sizeJitter { nullptr };
    std::atomic<float>* speed { nullptr };
    std::atomic<float>* speedJitter { nullptr };
    std::atomic<float>* ampJitter { nullptr };
    std::atomic<float>* cutoff { nullptr };
    std::atomic<float>* resonance { nullptr };
    std::atomic<float>* filterMode { nullptr };
    std::atomic<float>* cutoffModSource { nullptr };
    std::atomic<float>* cutoffModDepth { nullptr };
    std::atomic<float>* sizeModSource { nullptr };
    std::atomic<float>* sizeModDepth { nullptr };
    std::atomic<float>* speedModSource { nullptr };
    std::atomic<float>* speedModDepth { nullptr };
};

struct EffectsMixParameters
{
    juce::SmoothedValue<float> mix { 0.0f };
    std::atomic<int> mixModSource { 0 };
    float mixModDepth { 0.0f };
};

struct EffectsMixParametersPointers
{
    std::atomic<float>* mix { nullptr };
    std::atomic<float>* mixModSource { nullptr };
    std::atomic<float>* mixModDepth { nullptr };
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

struct DelayParametersPointers
{
    std::atomic<float>* timeMs { nullptr };
    std::atomic<float>* syncedTimeIndex { nullptr };
    // This is a float while DelayParameters::isSynced is a bool, so the copy must turn the raw
    // value into the flag.
    std::atomic<float>* isSynced { nullptr };
    std::atomic<float>* feedback { nullptr };
    std::atomic<float>* mix { nullptr };
    std::atomic<float>* timeModSource { nullptr };
    std::atomic<float>* timeModDepth { nullptr };
    std::atomic<float>* feedbackModSource { nullptr };
    std::atomic<float>* feedbackModDepth { nullptr };
    std::atomic<float>* mixModSource { nullptr };
    std::atomic<float>* mixModDepth { nullptr };
};

struct OutputParameters
{
    juce::SmoothedValue<float> gain { 1.0f };
    juce::SmoothedValue<float> dryWet { 0.5f };
    std::atomic<int> dryWetModSource { 0 };
    float dryWetModDepth { 0.0f };
};

struct OutputParametersPointers
{
    std::atomic<float>* amplitude { nullptr };
    std::atomic<float>* dryWet { nullptr };
    std::atomic<float>* dryWetModSource { nullptr };
    std::atomic<float>* dryWetModDepth { nullptr };
};
