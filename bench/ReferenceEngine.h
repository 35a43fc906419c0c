#pragma once

#include "processor/PluginProcessor.h"

#include <memory>

/**
    The engine as it stood before the work that halved its cost, kept unchanged as the benchmark's
    yardstick: "half the cost" is measured against it, side by side in one run. It reads the same
    parameters as the processor it is given and does the same work in the same way as the engine
    did then, apart from MIDI, which the benchmark never sends. Leave its code as it is: only a
    change of the processor's parameter records may touch it.
*/
class ReferenceEngine
{
public:
    explicit ReferenceEngine (const MorvaneAudioProcessor& parametersFrom);
    ~ReferenceEngine();

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock);

    // The whole block in place, as the processor's processBlock did; the tempo comes from playHead.
    void processBlock (juce::AudioBuffer<float>&, juce::AudioPlayHead* playHead) noexcept;

private:
    struct Frame;
    std::unique_ptr<Frame> frame;
};
