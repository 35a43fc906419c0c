#pragma once

// Runs audio through a processor in blocks (the plug-in's own, or the built module hosted), for the
// tests of what a host's lifecycle calls and hostile audio leave behind.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace audiorun
{
/** Stereo white noise of the given level, the same for the same seed. */
inline juce::AudioBuffer<float> noise (int numSamples, int seed, float level = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, numSamples);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < numSamples; ++n)
            buffer.setSample (c, n, (random.nextFloat() * 2.0f - 1.0f) * level);

    return buffer;
}

inline juce::AudioBuffer<float> silence (int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    return buffer;
}

/** Processes the input in blocks of blockSize (the last one shorter) and returns the output. */
inline juce::AudioBuffer<float> run (juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        processor.processBlock (view, midi);
    }

    return output;
}

/** Sets raw parameter values by ID in the plug-in's own processor, as a host's automation lands
    before a block. */
template <typename Processor>
void set (Processor& processor, std::initializer_list<std::pair<const char*, float>> values)
{
    for (const auto& [id, value] : values)
        if (auto* raw = processor.apvts.getRawParameterValue (id))
            raw->store (value);
        else
            ADD_FAILURE() << "no parameter " << id;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            if (! std::isfinite (buffer.getSample (c, n)))
                return false;

    return true;
}

/** The largest magnitude from sample start on (NaN when one is not a number). */
inline float peak (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    float largest = 0.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = start; n < buffer.getNumSamples(); ++n)
        {
            const float v = std::abs (buffer.getSample (c, n));

            if (std::isnan (v))
                return v;

            largest = juce::jmax (largest, v);
        }

    return largest;
}

/** Bit for bit: 0 and -0 differ, and so do two NaNs with different payloads. */
inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace audiorun
