/*
 * Sets up the engine's scratch buffers: construction gives the LFO buffers the initial capacity,
 * prepare sizes every buffer to one capacity and silences it, and swapMemory trades whole sets so
 * a set prepared off the audio thread can be taken in.
 */
#include "engine/InternalAudioBuffers.h"

InternalAudioBuffers::InternalAudioBuffers()
{
    dryBuffer.clear();

    lfoBuffers.reserve ((size_t) numLFOs);

    for (int i = 0; i < numLFOs; ++i)
    {
        lfoBuffers.emplace_back (1, initialCapacity);
        // A new buffer's samples are not zeroed, so each LFO buffer is cleared here.
        lfoBuffers.back().clear();
    }
}

InternalAudioBuffers::~InternalAudioBuffers() = default;

void InternalAudioBuffers::swapMemory (InternalAudioBuffers& other) noexcept
{
    // std::swap goes through the defaulted noexcept moves, exchanging buffer memory rather than
    // copying samples.
    std::swap (*this, other);
}

void InternalAudioBuffers::prepare (int capacity)
{
    for (auto* b : { &dryBuffer, &repeatBuffer, &grainBuffer })
    {
        b->setSize (numChannels, capacity, false, false, false);
        // setSize keeps no old samples here, so the clear is what leaves the buffer silent.
        b->clear();
    }

    for (auto* b : { &bufferSizeControl, &repeatsControl, &bufferSpeedControl, &bufferCutoffControl,
                     &grainSpeedControl, &grainCutoffControl, &effectsMixControl, &effectsMixComplementControl,
                     &delayTimeControl, &feedbackControl, &delayMixControl, &outputGainControl, &dryWetControl })
    {
        b->setSize (1, capacity, false, false, false);
        b->clear();
    }

    for (auto& b : lfoBuffers)
    {
        b.setSize (1, capacity, false, false, false);
        b.clear();
    }
}
