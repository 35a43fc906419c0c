#include "GrainCloud.h"

#include <cmath>

std::array<float, GrainCloud::tableSize> GrainCloud::hannTable {};
std::array<float, GrainCloud::tableSize> GrainCloud::triTable {};

void GrainCloud::fillTables() noexcept
{
    // Runs once per process (thread-safe static initialisation), so clouds that
    // are already running never see the tables being written.
    static const bool filled = []
    {
        for (int i = 0; i < tableSize; ++i)
        {
            const float c = static_cast<float> (std::cos (2.0 * juce::MathConstants<double>::pi * i / (tableSize - 1)));
            hannTable[(size_t) i] = 0.5f * (1.0f - c);

            const float x = 2.0f * static_cast<float> (i) / static_cast<float> (tableSize - 1) - 1.0f;
            triTable[(size_t) i] = 1.0f - std::abs (x);
        }
        return true;
    }();
    juce::ignoreUnused (filled);
}

GrainCloud::GrainCloud()
{
    for (int i = 0; i < maxGrains; ++i)
    {
        lengths[i] = 1;
        amplitudes[i] = 1.0f;
        inverseLengths[i] = 1.0f;
    }

    history.clear();
    fillTables();
}

void GrainCloud::setBlockSettings (int grainCount, float grainSizeSamples, float newSpeed,
                                   float newSizeJitter, float newSpeedJitter, float newAmpJitter)
{
    grainCount = juce::jlimit (0, maxGrains, grainCount);

    // Keep every region at least one sample long and inside the history.
    const float largestSize = static_cast<float> (historySize / 2);
    if (! (grainSizeSamples >= 1.0f))
        grainSizeSamples = 1.0f;
    else if (grainSizeSamples > largestSize)
        grainSizeSamples = largestSize;

    const bool unchanged = grainCount == numGrains
                        && grainSizeSamples == grainSize
                        && newSizeJitter == sizeJitter
                        && newSpeedJitter == speedJitter;
    const bool ampJitterChanged = newAmpJitter != ampJitter;

    numGrains = grainCount;
    grainSize = grainSizeSamples;
    speed = newSpeed;
    sizeJitter = newSizeJitter;
    speedJitter = newSpeedJitter;
    ampJitter = newAmpJitter;
    windowShape = hannWindow;
    gain = 1.0f;
    freeze = false;

    if (! unchanged || ampJitterChanged)
    {
        juce::Random random;
        regenerate (random);
    }
}

void GrainCloud::regenerate (juce::Random& random) noexcept
{
    const int maxStart = static_cast<int> (static_cast<float> (historySize) - grainSize - 1.0f);
    const int span = static_cast<int> (grainSize - 441.0f);

    for (int i = 0; i < numGrains; ++i)
    {
        nextStarts[i] = static_cast<int> (random.nextFloat() * static_cast<float> (maxStart));
        nextLengths[i] = static_cast<int> (grainSize - random.nextFloat() * sizeJitter * static_cast<float> (span));
        const bool positive = random.nextBool();
        const float offset = random.nextFloat() * speedJitter * 0.5f;
        speedOffsets[i] = positive ? offset : -offset;
        amplitudes[i] = 1.0f - random.nextFloat() * ampJitter;
        inverseLengths[i] = 1.0f / static_cast<float> (juce::jmax (1, lengths[i]));
        pending[i] = true;
    }
}

void GrainCloud::prepare (double newSampleRate)
{
    if (sampleRate != newSampleRate)
    {
        const double oldRate = sampleRate;
        sampleRate = newSampleRate;
        const float ratio = static_cast<float> (newSampleRate / oldRate);
        historySize = static_cast<int> (static_cast<float> (historySize) * ratio + 1.0f);
        history.setSize (1, historySize, false, false, false);

        for (int i = 0; i < maxGrains; ++i)
            lengths[i] = static_cast<int> (static_cast<float> (lengths[i]) * ratio + 1.0f);
    }

    history.clear();
    writePosition = 0;

    for (int i = 0; i < maxGrains; ++i)
    {
        starts[i] = 0;
        nextStarts[i] = 0;
    }
}

float GrainCloud::processSample (float input, float speedControl) noexcept
{
    return step (history.getWritePointer (0), input, speedControl);
}

float GrainCloud::step (float* data, float input, float speedControl) noexcept
{
    const int size = historySize;
    const float lastIndex = static_cast<float> (size - 1);
    const float* window = hannTable.data();

    speed = speedControl;
    const float commonSpeed = speedControl;
    const bool takeAtOnce = retrigger;

    if (! freeze)
    {
        data[writePosition] = input;
        ++writePosition;
        if (writePosition >= size)
            writePosition = 0;
    }

    float sum = 0.0f;

    for (int i = 0; i < numGrains; ++i)
    {
        float p = positions[i];
        const int start = starts[i];
        const int end = start + lengths[i];
        const float startF = static_cast<float> (start);
        const float endF = static_cast<float> (end);

        const float u = juce::jlimit (0.0f, 1.0f, (p - startF) * inverseLengths[i]);
        const float w = window[static_cast<int> (u * 2047.0f)];

        if (! (p >= 0.0f && p <= lastIndex))
            p = 0.0f;

        const int i0 = static_cast<int> (p);
        const float frac = p - static_cast<float> (i0);
       #if defined (__GNUC__)
        // Sixteen read streams outrun the hardware prefetcher; fetch ahead.
        __builtin_prefetch (data + juce::jmin (i0 + 64, size - 1));
       #endif
        const float a = data[i0];
        const float partner = p < lastIndex ? data[i0 + 1] : data[0];
        const float s = a + frac * (partner - a);

        float q = p + commonSpeed + speedOffsets[i];

        if (end > start)
            while (q >= endF)
                q = q - endF + startF;
        else
            q = startF;

        if ((p > q || takeAtOnce) && pending[i])
        {
            if (nextStarts[i] + nextLengths[i] < size)
            {
                starts[i] = nextStarts[i];
                lengths[i] = nextLengths[i];
                q = static_cast<float> (nextStarts[i]);
                inverseLengths[i] = 1.0f / static_cast<float> (juce::jmax (1, nextLengths[i]));
            }
            pending[i] = false;
        }

        positions[i] = q;
        sum += amplitudes[i] * w * s;
    }

    retrigger = false;
    return sum * gain;
}

void GrainCloud::process (const float* input, float* output, const float* speedControl, int numSamples) noexcept
{
    float* data = history.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
        output[n] = step (data, input[n], speedControl[n]);
}
