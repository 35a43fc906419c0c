#include "engine/FrameMixing.h"
#include "engine/FastCos.h"

#include <array>
#include <cmath>

namespace engine
{

void copyDry (float* const* channels, int numChannels, InternalAudioBuffers& ib, int numSamples) noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        float* x = channels[c];

        for (int n = 0; n < numSamples; ++n)
            x[n] = std::isfinite (x[n]) ? x[n] : 0.0f;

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
    {
        juce::FloatVectorOperations::multiply (channels[c], gain, numSamples);
        dcFilters[(size_t) c].process (channels[c], numSamples);
    }
}

void mixDryWet (float* const* channels, int numChannels, const InternalAudioBuffers& ib, int numSamples) noexcept
{
    const float* dryWet = ib.dryWetControl.getReadPointer (0);

    // Both channels share each sample's pair of gains, so the sample loop is outermost here.
    constexpr int maxMixed = 2;
    std::array<float*, maxMixed> wet {};
    std::array<const float*, maxMixed> dry {};
    const int numMixed = juce::jmin (numChannels, maxMixed);

    for (int c = 0; c < numMixed; ++c)
    {
        wet[(size_t) c] = channels[c];
        dry[(size_t) c] = ib.dryBuffer.getReadPointer (c);
    }

    for (int n = 0; n < numSamples; ++n)
    {
        // The dry gain falls from 1 as w rises, the wet gain rises to 1.
        const auto gains = vesklib::equalPowerGains (dryWet[n]);

        for (int c = 0; c < numMixed; ++c)
            wet[(size_t) c][n] = gains.atEnd * wet[(size_t) c][n] + gains.atStart * dry[(size_t) c][n];
    }
}

} // namespace engine
