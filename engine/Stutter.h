#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Buffer-repeat effect for one channel: records a slice of the input and
// replays it a number of times at a given speed before recording the next.
class Stutter
{
public:
    Stutter();

    // Capacity of the slice memory in samples. Resizes, clears and resets the
    // counters when the capacity changes; does nothing otherwise.
    void setMaxSize (int newMaxSize);

    // Rescales the capacity when the rate changed, clears the slice and resets
    // counter and positions (holding keeps its value).
    void prepare (double newSampleRate);

    // One sample: size in samples (fractional, truncated), repeats (truncated)
    // and speed come from the control buffers of the same sample.
    float processSample (float input, float sizeControl, float repeatsControl, float speedControl) noexcept;

    // Whole block; input and output may be the same array.
    void process (const float* input, float* output,
                  const float* sizeControl, const float* repeatsControl, const float* speedControl,
                  int numSamples) noexcept;

    static constexpr int minimumSliceSize = 2;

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
