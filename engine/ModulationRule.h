#pragma once

#include <atomic>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

// The upward modulation rule: a value v with ceiling M, driven by LFO output L (0..1) at depth d
// (0..1), becomes v + d * L * (M - v), evaluated as ((d * L) * (M - v)) + v in single precision.
// It applies only while the source names an LFO (1..4) and the depth is above 0.
namespace engine
{

constexpr int numLFOs = 4;

inline bool isModulated (int source, float depth) noexcept
{
    return source > 0 && source <= numLFOs && depth > 0.0f;
}

inline int loadSource (const std::atomic<int>& source) noexcept
{
    return source.load (std::memory_order_relaxed);
}

inline float modulate (float value, float ceiling, float depth, float lfo) noexcept
{
    return ((depth * lfo) * (ceiling - value)) + value;
}

// The output buffer of the LFO a source names (1..4); only called for a modulated source.
inline const float* sourceBuffer (const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int source) noexcept
{
    return lfoBuffers[(size_t) (source - 1)].getReadPointer (0);
}

// dest[n] = value, pushed towards the ceiling by the source LFO when modulated.
inline void fillModulated (float* dest, float value, float ceiling, int source, float depth,
                           const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    if (! isModulated (source, depth))
    {
        juce::FloatVectorOperations::fill (dest, value, numSamples);
        return;
    }

    const float* lfo = sourceBuffer (lfoBuffers, source);

    for (int n = 0; n < numSamples; ++n)
        dest[n] = modulate (value, ceiling, depth, lfo[n]);
}

// dest[n] pushed towards the ceiling by the source LFO, in place, when modulated.
inline void modulateInPlace (float* dest, float ceiling, int source, float depth,
                             const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    if (! isModulated (source, depth))
        return;

    const float* lfo = sourceBuffer (lfoBuffers, source);

    for (int n = 0; n < numSamples; ++n)
        dest[n] = modulate (dest[n], ceiling, depth, lfo[n]);
}

} // namespace engine
