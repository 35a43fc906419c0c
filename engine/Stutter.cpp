#include "engine/Stutter.h"

Stutter::Stutter()
{
    buffer.clear();
}

void Stutter::setMaxSize (int newMaxSize)
{
    if (newMaxSize == maxSize)
        return;

    maxSize = newMaxSize;
    buffer.setSize (1, newMaxSize, false, false, false);
    buffer.clear();
    counter = 0;
    writePosition = 0;
    readPosition = 0.0f;
}

void Stutter::prepare (double newSampleRate)
{
    if (sampleRate != newSampleRate)
    {
        setMaxSize (static_cast<int> (static_cast<double> (maxSize) * (newSampleRate / sampleRate)));
        sampleRate = newSampleRate;
    }

    reset();
}

void Stutter::reset() noexcept
{
    buffer.clear();
    counter = 0;
    writePosition = 0;
    readPosition = 0.0f;
}

float Stutter::processSample (float input, float sizeControl, float repeatsControl, float speedControl) noexcept
{
    float* data = buffer.getWritePointer (0);

    // A slice of at least two samples (shorter ones appear at very low rates)
    // and never more than the capacity.
    const float sizeLimit = static_cast<float> (maxSize);
    float sizeValue = sizeControl < sizeLimit ? sizeControl : sizeLimit;
    sizeValue = sizeValue >= static_cast<float> (minimumSliceSize) ? sizeValue : static_cast<float> (minimumSliceSize);
    sizeSamples = static_cast<int> (sizeValue);

    // At least one pass; the upper bound keeps size x repeats inside an int.
    constexpr auto repeatsLimit = static_cast<float> (maximumRepeats);
    const float repeatsValue = repeatsControl >= 1.0f ? (repeatsControl < repeatsLimit ? repeatsControl : repeatsLimit) : 1.0f;
    repeats = static_cast<int> (repeatsValue);
    speed = speedControl;
    totalLength = sizeSamples * repeats;

    if (! holding)
    {
        data[writePosition] = input;
        ++writePosition;
        if (writePosition >= sizeSamples)
        {
            writePosition = 0;
            holding = true;
        }
    }

    ++counter;
    if (counter >= totalLength)
    {
        counter = 0;
        holding = false;
    }

    const float sizeF = static_cast<float> (sizeSamples);
    float r = readPosition;
    if (r >= sizeF)
        r = r - sizeF;
    else if (r < 0.0f)
        r = r + sizeF;

    // Out of the memory only through a non-finite or out-of-range speed.
    if (! (r >= 0.0f && r < sizeLimit))
        r = 0.0f;

    readPosition = r;

    const int i0 = static_cast<int> (r);
    const float frac = r - static_cast<float> (i0);
    int i1 = i0 + 1;
    if (i1 == sizeSamples || i1 >= maxSize)
        i1 = 0;   // the last slice sample interpolates towards the slice start

    const float a = data[i0];
    const float b = data[i1];

    readPosition = r + speed;
    return a + frac * (b - a);
}

void Stutter::process (const float* input, float* output,
                       const float* sizeControl, const float* repeatsControl, const float* speedControl,
                       int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        output[n] = processSample (input[n], sizeControl[n], repeatsControl[n], speedControl[n]);
}
