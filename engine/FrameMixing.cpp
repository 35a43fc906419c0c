#include "engine/FrameMixing.h"
#include "engine/FastCos.h"
#include "engine/Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine
{

void copyDry (float* const* channels, int numChannels, InternalAudioBuffers& ib, int numSamples) noexcept
{
    using simd::Float4;
    const Float4 upper = Float4::broadcast (inputLimit), lower = Float4::broadcast (-inputLimit);
    const Float4 largest = Float4::broadcast (std::numeric_limits<float>::max()), signBit = Float4::broadcast (-0.0f);

    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c];
        int n = 0;

        // Four at a time: limited by a maximum and a minimum, then a lane whose magnitude is not
        // at most the largest float (an infinity or a NaN) masked to 0.
        for (; n + 4 <= numSamples; n += 4)
        {
            const Float4 v = Float4::load (x + n);
            (minimum (maximum (v, lower), upper) & (andNot (v, signBit) <= largest)).store (x + n);
        }

        for (; n < numSamples; ++n)
            x[n] = std::isfinite (x[n]) ? std::min (std::max (x[n], -inputLimit), inputLimit) : 0.0f;

        juce::FloatVectorOperations::copy (ib.dryBuffer.getWritePointer (c), x, numSamples);
    }
}

void crossfadeEffects (float* const* channels, int numChannels, InternalAudioBuffers& ib, int numSamples) noexcept
{
    const float* mix = ib.effectsMixControl.getReadPointer (0);
    const float* complement = ib.effectsMixComplementControl.getReadPointer (0);

    for (int c = 0; c < numChannels; ++c)
    {
        float* repeat = ib.repeatBuffer.getWritePointer (c);
        float* grains = ib.grainBuffer.getWritePointer (c);
        juce::FloatVectorOperations::multiply (repeat, complement, numSamples);
        juce::FloatVectorOperations::multiply (grains, mix, numSamples);
        juce::FloatVectorOperations::add (channels[c], repeat, grains, numSamples);
    }
}

void applyOutputGain (float* const* channels, int numChannels, const InternalAudioBuffers& ib,
                      std::vector<vesklib::DCFilter<float>>& dcFilters, int numSamples) noexcept
{
    const float* gain = ib.outputGainControl.getReadPointer (0);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);

    // Two channels' blockers side by side: each one's recurrence waits on itself alone.
    if (numChannels == 2 && dcFilters.size() >= 2)
    {
        vesklib::DCFilter<float>::processPair (dcFilters[0], dcFilters[1], channels[0], channels[1], numSamples);
        return;
    }

    for (int c = 0; c < numChannels; ++c)
        dcFilters[(size_t) c].process (channels[c], numSamples);
}

void mixDryWet (float* const* channels, int numChannels, const InternalAudioBuffers& ib, int numSamples) noexcept
{
    const float* dryWet = ib.dryWetControl.getReadPointer (0);

    // Both channels share each sample's pair of gains.
    constexpr int chunk = 64;
    float dryGain[chunk], wetGain[chunk];

    const int numMixed = juce::jmin (numChannels, ib.dryBuffer.getNumChannels());

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int count = juce::jmin (chunk, numSamples - start);

        // The dry gain falls from 1 as w rises, the wet gain rises to 1.
        vesklib::equalPowerGains (dryWet + start, dryGain, wetGain, count);

        for (int c = 0; c < numMixed; ++c)
        {
            float* wet = channels[c] + start;
            const float* dry = ib.dryBuffer.getReadPointer (c) + start;

            for (int n = 0; n < count; ++n)
                wet[n] = wetGain[n] * wet[n] + dryGain[n] * dry[n];
        }
    }
}

} // namespace engine
