#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Buffer-repeat effect for one channel: records a slice of the input and
// replays it a number of times at a given speed before recording the next.
class Stutter
{
public:
    // The capacity the processor gives each object: two seconds at 44.1 kHz, rescaled with the
    // rate, so the longest slice (one second) always fits.
    static constexpr int initialCapacity = 88200;
    static constexpr int minimumSliceSize = 2;
    static constexpr int maximumRepeats = 1024;   // keeps slice length x repeats inside an int

    Stutter();

    // Capacity of the slice memory in samples. Resizes, clears and resets the
    // counters when the capacity changes; does nothing otherwise.
    void setMaxSize (int newMaxSize);

    // Rescales the capacity when the rate changed, then resets (holding keeps its value).
    void prepare (double newSampleRate);

    // The slice memory prepare (newSampleRate) leaves, silent, made here so that the caller can
    // make it outside the audio thread's lock. adoptMemory swaps it in, handing back the old one;
    // prepare then neither allocates nor clears anything.
    juce::AudioBuffer<float> makeMemoryFor (double newSampleRate) const;
    void adoptMemory (juce::AudioBuffer<float>& memory) noexcept;

    // Clears the slice and sets the counter and both positions to 0; holding keeps its value.
    void reset() noexcept;

    // Resets and records a new slice from the next sample, as after construction.
    void restart() noexcept;

    // One sample: size in samples (fractional, truncated), repeats (truncated)
    // and speed come from the control buffers of the same sample.
    float processSample (float input, float sizeControl, float repeatsControl, float speedControl) noexcept;

    // Whole block; input and output may be the same array.
    void process (const float* input, float* output,
                  const float* sizeControl, const float* repeatsControl, const float* speedControl,
                  int numSamples) noexcept;

    // Two objects that have run in step so far (the same capacity, counters and positions; in
    // the engine both channels' objects always have): the slice bookkeeping depends only on the
    // shared controls, so it is done once for both. Each object's samples come out exactly as
    // from its own process().
    static void processPair (Stutter& a, Stutter& b, const float* inputA, const float* inputB,
                             float* outputA, float* outputB,
                             const float* sizeControl, const float* repeatsControl, const float* speedControl,
                             int numSamples) noexcept;

    int getSliceSize() const noexcept                      { return sizeSamples; }
    int getRepeats() const noexcept                        { return repeats; }
    float getSpeed() const noexcept                        { return speed; }
    double getSampleRate() const noexcept                  { return sampleRate; }
    int getMaxSize() const noexcept                        { return maxSize; }
    int getCycleLength() const noexcept                    { return totalLength; }
    int getCounter() const noexcept                        { return counter; }
    bool isHolding() const noexcept                        { return holding; }
    int getWritePosition() const noexcept                  { return writePosition; }
    float getReadPosition() const noexcept                 { return readPosition; }
    const juce::AudioBuffer<float>& getSlice() const noexcept { return buffer; }

private:
    // Where one sample writes (-1: it does not) and reads.
    struct Step
    {
        int write, i0, i1;
        float frac;
    };

    Step advance (float sizeControl, float repeatsControl, float speedControl) noexcept;
    bool runsInStepWith (const Stutter& other) const noexcept;

    int sizeSamples = 441;
    int repeats = 4;
    float speed = 1.0f;
    double sampleRate = 44100.0;
    int maxSize = 44100;
    int totalLength = 44100;
    int counter = 0;
    bool holding = false;
    int writePosition = 0;
    float readPosition = 0.0f;
    juce::AudioBuffer<float> buffer { 1, 44100 };
};
