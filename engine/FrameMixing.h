#pragma once

#include <vector>

#include "engine/DCFilter.h"
#include "engine/InternalAudioBuffers.h"

// The frame's stages that belong to no DSP object. Each works on numChannels channels of the
// host block (channels[c] points at the block's, or the chunk's, first sample) and reads the
// control buffers the fills wrote for the same samples.
namespace engine
{

// The largest input magnitude the engine takes: +60 dBFS, far above any real signal and far below
// where the sums of the effects, the filters' resonance and the delay's feedback could overflow.
constexpr float inputLimit = 1000.0f;

// Non-finite input becomes silence and finite input is limited to +-inputLimit, so neither an
// infinity nor an overflow ever reaches a filter or delay state; the cleaned input is then copied
// aside as the dry signal.
void copyDry (float* const* channels, int numChannels, InternalAudioBuffers&, int numSamples) noexcept;

// Linear crossfade of the two effects into the host channels: repeat * (1 - x) + grains * x.
// The effect buffers are left holding their scaled sides.
void crossfadeEffects (float* const* channels, int numChannels, InternalAudioBuffers&, int numSamples) noexcept;

// Output gain, then each channel's DC blocker, one channel at a time.
void applyOutputGain (float* const* channels, int numChannels, const InternalAudioBuffers&,
                      std::vector<vesklib::DCFilter<float>>& dcFilters, int numSamples) noexcept;

// Equal-power mix of the processed channels with the dry copy by the dry/wet position w.
void mixDryWet (float* const* channels, int numChannels, const InternalAudioBuffers&, int numSamples) noexcept;

} // namespace engine
