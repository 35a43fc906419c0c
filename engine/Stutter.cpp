/*
 * Buffer-repeat processing for one channel: each call to advance decides, from that sample's
 * controls, whether the input is written into the slice memory, and which two slots are read and
 * blended. The object records one slice, holds it for the rest of a cycle of slice length x
 * repeats samples, then records again. processPair runs this bookkeeping once for two objects that
 * are in step, applies the same step to both buffers, then copies the resulting counters into the
 * second object. The memory is either sized by setMaxSize and prepare, or built elsewhere with
 * makeMemoryFor and swapped in with adoptMemory.
 */
#include "engine/Stutter.h"

#include <cstring>

Stutter::Stutter()
{
    buffer.clear();
}

void Stutter::setMaxSize (int newMaxSize)
{
    // An equal capacity returns early, so no reallocation happens and the recorded slice and
    // counters survive.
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
        // The capacity scales with the rate ratio; for example, 88200 at 44100 Hz becomes 192000
        // at 96000 Hz. The rate is stored only after this, because the ratio needs the old rate.
        setMaxSize (static_cast<int> (static_cast<double> (maxSize) * (newSampleRate / sampleRate)));
        sampleRate = newSampleRate;
    }

    reset();
}

juce::AudioBuffer<float> Stutter::makeMemoryFor (double newSampleRate) const
{
    // Uses the same arithmetic as prepare, so the buffer made here has the size prepare would ask
    // for.
    const auto newMaxSize = sampleRate == newSampleRate
                          ? maxSize
                          : static_cast<int> (static_cast<double> (maxSize) * (newSampleRate / sampleRate));

    // Cleared here (every page touched), so that prepare's clearing of it costs nothing.
    juce::AudioBuffer<float> memory (1, newMaxSize);
    memory.clear();
    return memory;
}

void Stutter::adoptMemory (juce::AudioBuffer<float>& memory) noexcept
{
    // An empty buffer, such as one already handed over, is ignored, so the current memory is kept.
    if (memory.getNumChannels() > 0)
        std::swap (buffer, memory);
}

void Stutter::reset() noexcept
{
    buffer.clear();
    counter = 0;
    writePosition = 0;
    readPosition = 0.0f;
}

void Stutter::restart() noexcept
{
    reset();
    // Clearing holding makes the next sample start recording at slot 0.
    holding = false;
}

Stutter::Step Stutter::advance (float sizeControl, float repeatsControl, float speedControl) noexcept
{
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

    int write = -1;

    // While recording, the current slot is returned for writing. For example, with size 441 and
    // repeats 4, slots 0..440 are written; the 441st write wraps writePosition to 0 and starts
    // holding.
    if (! holding)
    {
        write = writePosition;
        ++writePosition;
        if (writePosition >= sizeSamples)
        {
            writePosition = 0;
            holding = true;
        }
    }

    ++counter;
    // The counter spans the whole cycle (1764 samples in that example). When the cycle ends,
    // holding stops, so a new slice is recorded from the next sample.
    if (counter >= totalLength)
    {
        counter = 0;
        holding = false;
    }

    const float sizeF = static_cast<float> (sizeSamples);
    // The position is folded back by at most one slice length per sample; for example, 441.5
    // becomes 0.5 with size 441.
    float r = readPosition;
    if (r >= sizeF)
        r = r - sizeF;
    else if (r < 0.0f)
        r = r + sizeF;

    // Out of the memory only through a non-finite or out-of-range speed.
    if (! (r >= 0.0f && r < sizeLimit))
        r = 0.0f;

    const int i0 = static_cast<int> (r);
    int i1 = i0 + 1;
    if (i1 == sizeSamples || i1 >= maxSize)
        i1 = 0;   // the last slice sample interpolates towards the slice start

    readPosition = r + speed;
    return { write, i0, i1, r - static_cast<float> (i0) };
}

float Stutter::processSample (float input, float sizeControl, float repeatsControl, float speedControl) noexcept
{
    float* data = buffer.getWritePointer (0);
    const auto step = advance (sizeControl, repeatsControl, speedControl);

    // The write happens before the reads, so a read of the slot just written returns this sample's
    // input.
    if (step.write >= 0)
        data[step.write] = input;

    const float a = data[step.i0];
    const float b = data[step.i1];
    return a + step.frac * (b - a);
}

void Stutter::process (const float* input, float* output,
                       const float* sizeControl, const float* repeatsControl, const float* speedControl,
                       int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
        output[n] = processSample (input[n], sizeControl[n], repeatsControl[n], speedControl[n]);
}

bool Stutter::runsInStepWith (const Stutter& other) const noexcept
{
    // The floats are compared bit for bit, so a NaN matches itself. One object passed as both
    // arguments takes the separate path, which advances it twice.
    return this != &other && sizeSamples == other.sizeSamples && repeats == other.repeats
        && std::memcmp (&speed, &other.speed, sizeof speed) == 0 && sampleRate == other.sampleRate
        && maxSize == other.maxSize && totalLength == other.totalLength && counter == other.counter
        && holding == other.holding && writePosition == other.writePosition
        && std::memcmp (&readPosition, &other.readPosition, sizeof readPosition) == 0;
}

void Stutter::processPair (Stutter& a, Stutter& b, const float* inputA, const float* inputB,
                           float* outputA, float* outputB,
                           const float* sizeControl, const float* repeatsControl, const float* speedControl,
                           int numSamples) noexcept
{
    if (! a.runsInStepWith (b))
    {
        a.process (inputA, outputA, sizeControl, repeatsControl, speedControl, numSamples);
        b.process (inputB, outputB, sizeControl, repeatsControl, speedControl, numSamples);
        return;
    }

    float* dataA = a.buffer.getWritePointer (0);
    float* dataB = b.buffer.getWritePointer (0);

    for (int n = 0; n < numSamples; ++n)
    {
        // Only a is advanced. Both buffers use its write slot, read slots and fraction.
        const auto step = a.advance (sizeControl[n], repeatsControl[n], speedControl[n]);
        const float xa = inputA[n], xb = inputB[n];

        if (step.write >= 0)
        {
            dataA[step.write] = xa;
            dataB[step.write] = xb;
        }

        const float a0 = dataA[step.i0], a1 = dataA[step.i1];
        const float b0 = dataB[step.i0], b1 = dataB[step.i1];
        outputA[n] = a0 + step.frac * (a1 - a0);
        outputB[n] = b0 + step.frac * (b1 - b0);
    }

    // b's counters were not touched in the loop. Copying a's keeps the two objects in step, so the
    // next call can take the shared path again.
    b.sizeSamples = a.sizeSamples;
    b.repeats = a.repeats;
    b.speed = a.speed;
    b.totalLength = a.totalLength;
    b.counter = a.counter;
    b.holding = a.holding;
    b.writePosition = a.writePosition;
    b.readPosition = a.readPosition;
}
