#pragma once

#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/ModulationRule.h"

// Scratch audio and per-sample control buffers of the engine.
class InternalAudioBuffers
{
public:
    static constexpr int initialCapacity = 512;
    static constexpr int capacityHeadroom = 32;   // samples beyond the host's largest block
    static constexpr int largestPreparedBlock = 65536;

    // The capacity prepared for a host's largest block. A host that gives no size (0 or less) gets
    // the construction's; a larger maximum than largestPreparedBlock gets that one, and its blocks
    // run in pieces that fit, as any block longer than the capacity does.
    static int capacityFor (int maximumBlockSize) noexcept
    {
        const int block = maximumBlockSize > 0 ? juce::jmin (maximumBlockSize, largestPreparedBlock) : initialCapacity;
        return block + capacityHeadroom;
    }

    InternalAudioBuffers();
    ~InternalAudioBuffers();

    // Moves hand the buffers' memory over without allocating.
    InternalAudioBuffers (InternalAudioBuffers&&) noexcept = default;
    InternalAudioBuffers& operator= (InternalAudioBuffers&&) noexcept = default;

    // Resizes every buffer to the given capacity (channel counts kept) and clears it.
    void prepare (int capacity);

    // Exchanges every buffer with the other's, without allocating: buffers prepared elsewhere
    // (outside the audio thread's lock) take the place of these.
    void swapMemory (InternalAudioBuffers& other) noexcept;

    static constexpr int numChannels = 2;
    static constexpr int numLFOs = engine::numLFOs;

    juce::AudioBuffer<float> dryBuffer { numChannels, initialCapacity };
    juce::AudioBuffer<float> repeatBuffer { numChannels, initialCapacity };
    juce::AudioBuffer<float> grainBuffer { numChannels, initialCapacity };
    std::vector<juce::AudioBuffer<float>> lfoBuffers;

    juce::AudioBuffer<float> bufferSizeControl { 1, initialCapacity };
    juce::AudioBuffer<float> repeatsControl { 1, initialCapacity };
    juce::AudioBuffer<float> bufferSpeedControl { 1, initialCapacity };
    juce::AudioBuffer<float> bufferCutoffControl { 1, initialCapacity };
    juce::AudioBuffer<float> grainSpeedControl { 1, initialCapacity };
    juce::AudioBuffer<float> grainCutoffControl { 1, initialCapacity };
    juce::AudioBuffer<float> effectsMixControl { 1, initialCapacity };
    juce::AudioBuffer<float> effectsMixComplementControl { 1, initialCapacity };
    juce::AudioBuffer<float> delayTimeControl { 1, initialCapacity };
    juce::AudioBuffer<float> feedbackControl { 1, initialCapacity };
    juce::AudioBuffer<float> delayMixControl { 1, initialCapacity };
    juce::AudioBuffer<float> outputGainControl { 1, initialCapacity };
    juce::AudioBuffer<float> dryWetControl { 1, initialCapacity };

    // Capacity in samples of every buffer, as last prepared.
    int getCapacity() const noexcept { return dryBuffer.getNumSamples(); }
};
