#pragma once

#include <cmath>
#include <juce_core/juce_core.h>

// How the engine takes a host block: the rates it runs at, its tempo, and its length split into
// chunks that fit the scratch buffers.
namespace engine
{

// The sample rates the engine prepares for: wider than any host's, narrow enough that every size
// worked out from a rate (the slice, the grain history, the delay memory, the smoother ramps) is
// a sensible number of samples.
constexpr double minimumSampleRate = 8000.0;
constexpr double maximumSampleRate = 768000.0;

// False for NaN, too.
inline bool isSupportedSampleRate (double rate) noexcept
{
    return rate >= minimumSampleRate && rate <= maximumSampleRate;
}

constexpr double defaultTempoBpm = 120.0;
constexpr float minimumTempoBpm = 1.0f;

// The block's tempo from the host's (defaultTempoBpm when the host gives none): a value that is
// not finite in single precision counts as the default, one below the minimum is raised to it.
inline float blockTempo (double hostBpm) noexcept
{
    auto tempo = (float) hostBpm;

    if (! std::isfinite (tempo))
        tempo = (float) defaultTempoBpm;

    return tempo < minimumTempoBpm ? minimumTempoBpm : tempo;
}

// Calls process (start, length, isFirst) for consecutive chunks of at most capacity samples
// covering numSamples; an empty block still makes one call of length 0, so the per-block
// settings apply.
template <typename ProcessChunk>
void forEachChunk (int numSamples, int capacity, ProcessChunk&& process)
{
    const int chunk = juce::jmax (1, capacity);
    int start = 0;

    do
    {
        const int length = juce::jmin (chunk, numSamples - start);
        process (start, length, start == 0);
        start += length;
    }
    while (start < numSamples);
}

} // namespace engine
