#pragma once

#include <array>
#include <vector>
#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/LFO.h"
#include "engine/LFOParameters.h"
#include "engine/ModulationRule.h"

namespace engine
{

// Runs the LFOs sample by sample, LFO 1 to 4 within each sample, over one block: each writes its
// output (0..1) into its buffer and into latestValues. A rate modulated by another LFO reads
// that LFO's latest value, so a lower-numbered source is seen in the same sample and a higher one
// (or the LFO itself) one sample late. An unmodulated rate is taken once, at the first sample.
void runLFOBank (std::vector<vesklib::LFO<float>>& bank,
                 const std::vector<mrv::LFOParameters>& parameters,
                 std::array<float, numLFOs>& latestValues,
                 std::vector<juce::AudioBuffer<float>>& outputs,
                 float bpm,
                 int numSamples) noexcept;

} // namespace engine
