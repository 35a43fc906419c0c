/*
 * Fills the per-sample control buffers of one block from the parameter records. Each fill writes
 * channel 0 of its buffer from either a smoother stepped per sample or a fixed value, then applies
 * LFO modulation through fillModulated or modulateInPlace. The grain clouds instead get one set of
 * settings per block. The smoothed fills advance the records' smoothers, hence their non-const
 * records, and every fill reads ib.lfoBuffers, which must already hold this block.
 */
#include "engine/ControlFills.h"
#include "engine/ModulationRule.h"
#include "engine/SyncDivisions.h"

namespace engine
{
namespace
{
float* controlData (juce::AudioBuffer<float>& control) noexcept
{
    // Only channel 0 is ever written: each control buffer is used as mono.
    return control.getWritePointer (0);
}

// dest[n] = limit (the smoothed value at sample n). Once the ramp ends every further step
// returns the target, so the rest of the block is filled with it.
template <typename Limit>
void fillSmoothed (float* dest, juce::SmoothedValue<float>& value, int numSamples, Limit&& limit) noexcept
{
    // n outlives the loop so that the fill below starts where smoothing stopped. A smoother
    // already at rest gives the whole block its limited target.
    int n = 0;

    for (; n < numSamples && value.isSmoothing(); ++n)
        dest[n] = limit (value.getNextValue());

    // When the ramp lasts the whole block, numSamples - n is zero and nothing more is written.
    juce::FloatVectorOperations::fill (dest + n, limit (value.getTargetValue()), numSamples - n);
}

constexpr auto unlimited = [] (float x) noexcept { return x; };

// A smoothed cutoff per sample, then pushed towards the ceiling when modulated.
void fillCutoff (float* dest, juce::SmoothedValue<float>& cutoff, float ceiling, int source, float depth,
                 const std::vector<juce::AudioBuffer<float>>& lfoBuffers, int numSamples) noexcept
{
    fillSmoothed (dest, cutoff, numSamples, unlimited);

    modulateInPlace (dest, ceiling, source, depth, lfoBuffers, numSamples);
}

// A smoothed share of 0..1 per sample, clamped; modulation is the caller's.
void fillClampedShare (float* dest, juce::SmoothedValue<float>& share, int numSamples) noexcept
{
    // A target outside 0..1 is written clamped, so 1.2 becomes 1.0.
    fillSmoothed (dest, share, numSamples, [] (float x) noexcept { return juce::jlimit (0.0f, 1.0f, x); });
}
} // namespace

void fillBufferRepeatControls (const BufferParameters& v, const ModulationCeilings& ceilings, float sampleRate,
                               InternalAudioBuffers& ib, int numSamples) noexcept
{
    float* size = controlData (ib.bufferSizeControl);
    // Modulated while still in ms, so the ceiling is in ms too.
    fillModulated (size, v.sizeMs, ceilings.bufferSizeMs, loadSource (v.sizeModSource), v.sizeModDepth,
                   ib.lfoBuffers, numSamples);

    for (int n = 0; n < numSamples; ++n)
        size[n] = (size[n] * 0.001f) * sampleRate;

    fillModulated (controlData (ib.repeatsControl), (float) v.repeats, ceilings.repeats,
                   loadSource (v.repeatsModSource), v.repeatsModDepth, ib.lfoBuffers, numSamples);

    fillModulated (controlData (ib.bufferSpeedControl), v.speed, ceilings.bufferSpeed,
                   loadSource (v.speedModSource), v.speedModDepth, ib.lfoBuffers, numSamples);
}

void fillBufferCutoffControl (BufferParameters& v, const ModulationCeilings& ceilings, InternalAudioBuffers& ib,
                              int numSamples) noexcept
{
    fillCutoff (controlData (ib.bufferCutoffControl), v.cutoff, ceilings.cutoffHz, loadSource (v.cutoffModSource),
                v.cutoffModDepth, ib.lfoBuffers, numSamples);
}

float grainSizeSamples (const GrainDelayParameters& v, const ModulationCeilings& ceilings, float sampleRate,
                        const InternalAudioBuffers& ib) noexcept
{
    float sizeMs = v.sizeMs;
    const int source = loadSource (v.sizeModSource);

    // The LFO is read only when isModulated accepts the source and depth, and then only its first
    // sample, so the size holds for the whole block.
    if (isModulated (source, v.sizeModDepth))
        sizeMs = modulate (sizeMs, ceilings.grainSizeMs, v.sizeModDepth, sourceBuffer (ib.lfoBuffers, source)[0]);

    // Example: 80 ms at 44100 Hz gives 44100 × 0.08 = 3528 samples.
    return sampleRate * (sizeMs * 0.001f);
}

void applyGrainSettings (const GrainDelayParameters& v, const ModulationCeilings& ceilings, float sampleRate,
                         const InternalAudioBuffers& ib, std::vector<GrainCloud>& clouds) noexcept
{
    // Computed once and shared by all clouds.
    const float size = grainSizeSamples (v, ceilings, sampleRate, ib);

    for (auto& cloud : clouds)
        cloud.setBlockSettings (v.numGrains, size, v.speed, v.sizeJitter, v.speedJitter, v.ampJitter);
}

void fillGrainSpeedControl (const GrainDelayParameters& v, const ModulationCeilings& ceilings, InternalAudioBuffers& ib,
                            int numSamples) noexcept
{
    fillModulated (controlData (ib.grainSpeedControl), v.speed, ceilings.grainSpeed, loadSource (v.speedModSource),
                   v.speedModDepth, ib.lfoBuffers, numSamples);
}

void fillGrainCutoffControl (GrainDelayParameters& v, const ModulationCeilings& ceilings, InternalAudioBuffers& ib,
                             int numSamples) noexcept
{
    fillCutoff (controlData (ib.grainCutoffControl), v.cutoff, ceilings.cutoffHz, loadSource (v.cutoffModSource),
                v.cutoffModDepth, ib.lfoBuffers, numSamples);
}

void fillEffectsMixControls (EffectsMixParameters& v, InternalAudioBuffers& ib, int numSamples) noexcept
{
    float* mix = controlData (ib.effectsMixControl);
    float* complement = controlData (ib.effectsMixComplementControl);

    fillClampedShare (mix, v.mix, numSamples);
    // Clamped first, then modulated against a ceiling of 1. The result is not clamped again here.
    modulateInPlace (mix, 1.0f, loadSource (v.mixModSource), v.mixModDepth, ib.lfoBuffers, numSamples);

    // The complement follows the modulated mix sample by sample: a mix of 0.3 gives 0.7, so the
    // two always sum to 1.
    for (int n = 0; n < numSamples; ++n)
        complement[n] = 1.0f - mix[n];
}

void fillDelayControls (DelayParameters& v, const ModulationCeilings& ceilings, float bpm, InternalAudioBuffers& ib,
                        int numSamples) noexcept
{
    float* mix = controlData (ib.delayMixControl);
    // Clamped now but modulated only at the end, after the time and feedback fills.
    fillClampedShare (mix, v.mix, numSamples);

    float* time = controlData (ib.delayTimeControl);
    const int timeSource = loadSource (v.timeModSource);

    // Three cases: a free time in ms, modulated as usual; a synced, modulated division index per
    // sample; or one synced period for the whole block.
    if (! v.isSynced)
    {
        fillModulated (time, v.timeMs, ceilings.delayTimeMs, timeSource, v.timeModDepth, ib.lfoBuffers, numSamples);
    }
    else if (isModulated (timeSource, v.timeModDepth))
    {
        // The modulated index is truncated towards zero (the synced LFO rates round instead).
        const float* lfo = sourceBuffer (ib.lfoBuffers, timeSource);
        const auto s0 = (float) v.syncedTimeIndex;
        const float bar = barMs (bpm);

        for (int n = 0; n < numSamples; ++n)
            time[n] = divisionMs ((int) modulate (s0, ceilings.delaySyncedIndex, v.timeModDepth, lfo[n]), bar);
    }
    else
    {
        // Every sample gets the same period for the stored division and tempo.
        juce::FloatVectorOperations::fill (time, syncPeriodMs (v.syncedTimeIndex, bpm), numSamples);
    }

    // The feedback's ceiling is 1.
    fillModulated (controlData (ib.feedbackControl), v.feedback, 1.0f, loadSource (v.feedbackModSource),
                   v.feedbackModDepth, ib.lfoBuffers, numSamples);

    modulateInPlace (mix, 1.0f, loadSource (v.mixModSource), v.mixModDepth, ib.lfoBuffers, numSamples);
}

void fillOutputGainControl (OutputParameters& v, InternalAudioBuffers& ib, int numSamples) noexcept
{
    // The gain is not limited: the smoother's values are written as they are.
    fillSmoothed (controlData (ib.outputGainControl), v.gain, numSamples, unlimited);
}

void fillDryWetControl (OutputParameters& v, InternalAudioBuffers& ib, int numSamples) noexcept
{
    float* dryWet = controlData (ib.dryWetControl);
    // Clamped before modulation, as the effects mix is.
    fillClampedShare (dryWet, v.dryWet, numSamples);
    modulateInPlace (dryWet, 1.0f, loadSource (v.dryWetModSource), v.dryWetModDepth, ib.lfoBuffers, numSamples);
}

} // namespace engine
