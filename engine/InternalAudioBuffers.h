#pragma once

#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

// Scratch audio and per-sample control buffers of the engine.
class InternalAudioBuffers
{
public:
    InternalAudioBuffers();
    ~InternalAudioBuffers();

    // Resizes every buffer to the given capacity (channel counts kept) and clears it.
    void prepare (int capacity);

    int numChannels { 2 };
    int numLFOs { 4 };

    juce::AudioBuffer<float> dryBuffer { numChannels, 512 };
    juce::AudioBuffer<float> repeatBuffer { numChannels, 512 };
    juce::AudioBuffer<float> grainBuffer { numChannels, 512 };
    std::vector<juce::AudioBuffer<float>> lfoBuffers;

    juce::AudioBuffer<float> bufferSizeControl { 1, 512 };
    juce::AudioBuffer<float> repeatsControl { 1, 512 };
    juce::AudioBuffer<float> bufferSpeedControl { 1, 512 };
    juce::AudioBuffer<float> bufferCutoffControl { 1, 512 };
    juce::AudioBuffer<float> grainSpeedControl { 1, 512 };
    juce::AudioBuffer<float> grainCutoffControl { 1, 512 };
    juce::AudioBuffer<float> effectsMixControl { 1, 512 };
    juce::AudioBuffer<float> effectsMixComplementControl { 1, 512 };
    juce::AudioBuffer<float> delayTimeControl { 1, 512 };
    juce::AudioBuffer<float> feedbackControl { 1, 512 };
    juce::AudioBuffer<float> delayMixControl { 1, 512 };
    juce::AudioBuffer<float> outputGainControl { 1, 512 };
    juce::AudioBuffer<float> dryWetControl { 1, 512 };

    // Capacity in samples of every buffer, as last prepared.
    int getCapacity() const noexcept { return dryBuffer.getNumSamples(); }
};
