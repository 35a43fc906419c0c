/*
 * These structs hold, per engine section (buffer, grain delay, effects mix, delay, output and each
 * LFO), pointers to the parameter state's atomic values. Each pointer starts as nullptr and must
 * be assigned before a block reads it. The pointers own nothing: the atomics belong to the
 * parameter state and live as long as it does. Values are plain, unnormalised numbers in each
 * parameter's range, such as sizeMs in 1..1000. Switches (isSynced) read 0 or 1, and choice fields
 * (filterMode, waveIndex, syncedTimeIndex) hold the stepped index as a float. The ModSource and
 * ModDepth fields point at a target's companion parameters: a source of 0..4, where 0 is none and
 * n is LFO n, and a depth of 0..100 %.
 */
#pragma once

#include <atomic>

// Raw parameter values (the parameter state's atomics) behind each per-block record of the
// engine, field for field. The processor stores them once, when the parameters exist, and
// reads each one once per block into the record it feeds.

struct BufferParametersPointers
{
    std::atomic<float>* sizeMs { nullptr };
    std::atomic<float>* repeats { nullptr };
    std::atomic<float>* speed { nullptr };
    std::atomic<float>* cutoff { nullptr };
    std::atomic<float>* resonance { nullptr };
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

struct EffectsMixParametersPointers
{
    std::atomic<float>* mix { nullptr };
    std::atomic<float>* mixModSource { nullptr };
    std::atomic<float>* mixModDepth { nullptr };
};

struct DelayParametersPointers
{
    std::atomic<float>* timeMs { nullptr };
    std::atomic<float>* syncedTimeIndex { nullptr };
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

struct OutputParametersPointers
{
    std::atomic<float>* amplitude { nullptr };
    std::atomic<float>* dryWet { nullptr };
    std::atomic<float>* dryWetModSource { nullptr };
    std::atomic<float>* dryWetModDepth { nullptr };
};

namespace mrv
{
// Raw parameter values feeding one LFOParameters record, same field order.
struct LFOParametersPointers
{
    // This is plain Hz in 0.01..40, used when isSynced reads 0.
    std::atomic<float>* rateHz { nullptr };
    std::atomic<float>* syncedRateIndex { nullptr };
    std::atomic<float>* isSynced { nullptr };
    std::atomic<float>* waveIndex { nullptr };
    std::atomic<float>* rateModSource { nullptr };
    std::atomic<float>* rateModDepth { nullptr };
};

} // namespace mrv
