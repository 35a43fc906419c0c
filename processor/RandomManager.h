#pragma once

class MorvaneAudioProcessor;

namespace mrv
{
/** Handle through which editor components reach the processor's randomizer (message thread only). */
struct RandomManager
{
    MorvaneAudioProcessor* processor = nullptr;
};
} // namespace mrv
