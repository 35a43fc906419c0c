#pragma once

// What the engine's and the editor's measurements share: the thread's CPU clock and a host's write.

#include "processor/PluginProcessor.h"

#include <cstdio>
#include <ctime>

namespace benchtools
{
/** CPU time of the calling thread, in seconds: what the work cost, whatever else the machine runs. */
inline double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

/** Sets a parameter in its own units, as a host's write does; an unknown ID is reported and skipped. */
inline void setParameter (MorvaneAudioProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        std::fprintf (stderr, "unknown parameter %s\n", id.toRawUTF8());
}
} // namespace benchtools
