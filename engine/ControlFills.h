#pragma once

#include "engine/EngineParameters.h"
#include "engine/GrainCloud.h"
#include "engine/InternalAudioBuffers.h"

#include <vector>

// The control buffers of one block (or chunk): every value that may change within a block is
// written here, one sample at a time, after its smoother and the modulation rule, before the
// stage that reads it. Each fill reads the block's records and the LFO buffers, which the LFO
// bank has already filled; the smoothed ones advance their smoother by numSamples.
namespace engine
{

// Slice length in samples (from ms at the given rate), repeats and speed of the buffer repeat.
void fillBufferRepeatControls (const BufferParameters&, const ModulationCeilings&, float sampleRate,
                               InternalAudioBuffers&, int numSamples) noexcept;

void fillBufferCutoffControl (BufferParameters&, const ModulationCeilings&, InternalAudioBuffers&, int numSamples) noexcept;

// The block's grain size in samples: modulated once, from the first sample of the source LFO.
float grainSizeSamples (const GrainDelayParameters&, const ModulationCeilings&, float sampleRate,
                        const InternalAudioBuffers&) noexcept;

// Hands the block's grain settings to every cloud: 16 grains, the size, speed and jitters.
void applyGrainSettings (const GrainDelayParameters&, const ModulationCeilings&, float sampleRate,
                         const InternalAudioBuffers&, std::vector<GrainCloud>&) noexcept;

void fillGrainSpeedControl (const GrainDelayParameters&, const ModulationCeilings&, InternalAudioBuffers&, int numSamples) noexcept;

void fillGrainCutoffControl (GrainDelayParameters&, const ModulationCeilings&, InternalAudioBuffers&, int numSamples) noexcept;

// The crossfade position x (clamped to 0..1, then modulated) and its complement 1 - x.
void fillEffectsMixControls (EffectsMixParameters&, InternalAudioBuffers&, int numSamples) noexcept;

// Delay mix (clamped), delay time in ms (free, or the period of a synced division at the tempo),
// feedback, then the delay mix's modulation.
void fillDelayControls (DelayParameters&, const ModulationCeilings&, float bpm, InternalAudioBuffers&, int numSamples) noexcept;

void fillOutputGainControl (OutputParameters&, InternalAudioBuffers&, int numSamples) noexcept;

void fillDryWetControl (OutputParameters&, InternalAudioBuffers&, int numSamples) noexcept;

} // namespace engine
