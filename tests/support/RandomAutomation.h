#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Random automation for runs of the whole processor: parameter values, host tempi and a host
// transport whose tempo the run changes between blocks.
namespace automation
{

// A random normalised value; a fifth of them sit on the range ends.
inline float randomNormalised (juce::Random& random)
{
    const int pick = random.nextInt (10);

    if (pick == 0)
        return 0.0f;

    if (pick == 1)
        return 1.0f;

    return random.nextFloat();
}

// Mostly ordinary tempi, sometimes none or an extreme one.
inline double randomTempo (juce::Random& random)
{
    switch (random.nextInt (8))
    {
        case 0: return 0.0;
        case 1: return 1.0 + random.nextDouble() * 10.0;
        case 2: return 400.0 + random.nextDouble() * 600.0;
        default: return 40.0 + random.nextDouble() * 200.0;
    }
}

struct TempoPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;

        if (bpm > 0.0)
            info.setBpm (bpm);

        return info;
    }

    double bpm = 120.0; // 0: the host gives no tempo
};

} // namespace automation
