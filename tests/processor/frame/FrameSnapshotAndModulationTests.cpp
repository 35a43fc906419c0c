/*
 * Checks what each block starts from: the values the parameter records take at construction, the
 * non-null parameter pointers, buffers and objects sized for 44.1 kHz and 512 samples, ramp
 * lengths after prepareToPlay, the tempo read from the play head, and how LFO modulation fills
 * each control buffer. Most tests set parameters by ID on the Engine harness, run silent blocks
 * and read the per-sample control buffers through e.control, so an expected curve can be
 * recomputed sample by sample and compared exactly. The synced-index tests set their parameters
 * first and then call prepareToPlay themselves, so LFO 1 reads phase 0 on the first sample and
 * gives a known value.
 */
#include <gtest/gtest.h>

#include "tests/support/FrameTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

// What each block starts from: the parameter records as constructed, the smoothers as prepared,
// the host tempo, and the modulation of every target.

using namespace frametest;

//==============================================================================
// State from construction until the first block

TEST (EngineState, RecordsHoldTheirConstructionValues)
{
    // Built without calling prepareToPlay, so every value checked is what construction alone
    // leaves.
    MorvaneAudioProcessor p;

    ASSERT_EQ (p.lfoParameters.size(), 4u);
    ASSERT_EQ (p.lfoParametersPointers.size(), 4u);

    for (const auto& lfo : p.lfoParameters)
    {
        EXPECT_EQ (lfo.rateHz, 1.0f);
        EXPECT_EQ (lfo.syncedRateIndex, 0);
        EXPECT_FALSE (lfo.isSynced);
        EXPECT_EQ (lfo.waveIndex, 0);
        EXPECT_EQ (lfo.rateModSource.load(), 0);
        EXPECT_EQ (lfo.rateModDepth, 0.0f);
    }

    EXPECT_EQ (p.bufferParameters.sizeMs, 20.0f);
    EXPECT_EQ (p.bufferParameters.repeats, 4);
    EXPECT_EQ (p.bufferParameters.speed, 1.0f);
    EXPECT_EQ (p.bufferParameters.cutoff.getCurrentValue(), 11000.0f);
    EXPECT_EQ (p.bufferParameters.cutoff.getTargetValue(), 11000.0f);
    EXPECT_EQ (p.grainDelayParameters.sizeMs, 100.0f);
    EXPECT_EQ (p.grainDelayParameters.speed, 1.0f);
    EXPECT_EQ (p.grainDelayParameters.cutoff.getCurrentValue(), 11000.0f);
    EXPECT_EQ (p.grainDelayParameters.numGrains, 16);
    EXPECT_EQ (p.effectsMixParameters.mix.getCurrentValue(), 0.0f);
    EXPECT_EQ (p.delayParameters.timeMs, 30.0f);
    EXPECT_EQ (p.delayParameters.syncedTimeIndex, 0);
    EXPECT_FALSE (p.delayParameters.isSynced);
    EXPECT_EQ (p.delayParameters.mix.getCurrentValue(), 0.0f);
    // Gain 1 is 0 dB as a linear factor; dry/wet 0.5 is 50 percent as a fraction.
    EXPECT_EQ (p.outputParameters.gain.getCurrentValue(), 1.0f);
    EXPECT_EQ (p.outputParameters.dryWet.getCurrentValue(), 0.5f);

    // Source 0 leaves a target unmodulated, as the routing cases below expect, so all twelve at 0
    // mean no routing as constructed.
    const std::atomic<int>* sources[] = {
        &p.bufferParameters.cutoffModSource, &p.bufferParameters.sizeModSource, &p.bufferParameters.repeatsModSource,
        &p.bufferParameters.speedModSource, &p.grainDelayParameters.cutoffModSource, &p.grainDelayParameters.sizeModSource,
        &p.grainDelayParameters.speedModSource, &p.effectsMixParameters.mixModSource, &p.delayParameters.timeModSource,
        &p.delayParameters.feedbackModSource, &p.delayParameters.mixModSource, &p.outputParameters.dryWetModSource,
    };

    for (const auto* source : sources)
        EXPECT_EQ (source->load(), 0);

    EXPECT_EQ (p.bufferParameters.resonance, 0.0f);
    EXPECT_EQ (p.bufferParameters.filterMode, 0);
    EXPECT_EQ (p.grainDelayParameters.sizeJitter, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.speedJitter, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.ampJitter, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.resonance, 0.0f);
    EXPECT_EQ (p.grainDelayParameters.filterMode, 0);
    EXPECT_EQ (p.delayParameters.feedback, 0.0f);

    // With depth 0 a routed source changes nothing either, the second routing case below.
    const float* depths[] = {
        &p.bufferParameters.cutoffModDepth, &p.bufferParameters.sizeModDepth, &p.bufferParameters.repeatsModDepth,
        &p.bufferParameters.speedModDepth, &p.grainDelayParameters.cutoffModDepth, &p.grainDelayParameters.sizeModDepth,
        &p.grainDelayParameters.speedModDepth, &p.effectsMixParameters.mixModDepth, &p.delayParameters.timeModDepth,
        &p.delayParameters.feedbackModDepth, &p.delayParameters.mixModDepth, &p.outputParameters.dryWetModDepth,
    };

    for (const auto* depth : depths)
        EXPECT_EQ (*depth, 0.0f);

    // Every smoother starts at its value with no ramp: before prepare a new target is taken at once.
    struct Smoother
    {
        const char* name;
        juce::SmoothedValue<float>* smoother;
        float start, newTarget;
    };

    // Each new target differs from its start, so a ramp, if one ran, would show in getNextValue.
    const Smoother smoothers[] = {
        { "buffer cutoff", &p.bufferParameters.cutoff, 11000.0f, 500.0f },
        { "grain cutoff", &p.grainDelayParameters.cutoff, 11000.0f, 700.0f },
        { "effects mix", &p.effectsMixParameters.mix, 0.0f, 0.75f },
        { "delay mix", &p.delayParameters.mix, 0.0f, 0.5f },
        { "output gain", &p.outputParameters.gain, 1.0f, 0.25f },
        { "dry/wet", &p.outputParameters.dryWet, 0.5f, 0.125f },
    };

    for (const auto& s : smoothers)
    {
        SCOPED_TRACE (s.name);
        EXPECT_EQ (s.smoother->getCurrentValue(), s.start);
        EXPECT_EQ (s.smoother->getTargetValue(), s.start);
        EXPECT_FALSE (s.smoother->isSmoothing());

        s.smoother->setTargetValue (s.newTarget);
        EXPECT_FALSE (s.smoother->isSmoothing());
        EXPECT_EQ (s.smoother->getNextValue(), s.newTarget);
    }

    // Each buffer repeat holds two silent seconds at 44.1 kHz, counters at rest.
    ASSERT_EQ (p.stutters.size(), 2u);

    for (const auto& stutter : p.stutters)
    {
        ASSERT_EQ (stutter.getSlice().getNumChannels(), 1);
        ASSERT_EQ (stutter.getSlice().getNumSamples(), 88200);
        EXPECT_EQ (stutter.getMaxSize(), 88200);
        EXPECT_EQ (stutter.getSampleRate(), 44100.0);
        EXPECT_EQ (stutter.getSliceSize(), 441);
        EXPECT_EQ (stutter.getSpeed(), 1.0f);
        EXPECT_EQ (stutter.getCycleLength(), 44100);
        EXPECT_EQ (stutter.getCounter(), 0);
        EXPECT_FALSE (stutter.isHolding());
        EXPECT_EQ (stutter.getWritePosition(), 0);
        EXPECT_EQ (stutter.getReadPosition(), 0.0f);

        const float* data = stutter.getSlice().getReadPointer (0);
        // The count of exact zeros must equal the whole length of 88200, so not a single sample
        // may differ.
        EXPECT_EQ (std::count (data, data + 88200, 0.0f), 88200);
    }

    EXPECT_EQ (p.sampleRate, 44100.0);
    EXPECT_EQ (p.samplePeriod, 1.0 / 44100.0);
    EXPECT_EQ (p.preparedSampleRate, 44100.0);
    EXPECT_EQ (p.bpm, 120.0f);

    for (auto value : p.lfoValues)
        EXPECT_EQ (value, 0.0f);
}

TEST (EngineState, EveryPointerIsSetAfterConstruction)
{
    MorvaneAudioProcessor p;

    const auto checkRecord = [] (const auto& record, const char* name)
    {
        using Pointer = std::atomic<float>*;
        // Treats the record as a packed array of std::atomic<float>* and checks every slot; the
        // static_assert only makes sure the size divides evenly by a pointer.
        static_assert (sizeof (record) % sizeof (Pointer) == 0);
        const auto* pointers = reinterpret_cast<const Pointer*> (&record);

        for (size_t i = 0; i < sizeof (record) / sizeof (Pointer); ++i)
            EXPECT_NE (pointers[i], nullptr) << name << " field " << i;
    };

    checkRecord (p.bufferParametersPointers, "buffer");
    checkRecord (p.grainDelayParametersPointers, "grain");
    checkRecord (p.effectsMixParametersPointers, "effects mix");
    checkRecord (p.delayParametersPointers, "delay");
    checkRecord (p.outputParametersPointers, "output");

    for (const auto& lfo : p.lfoParametersPointers)
        checkRecord (lfo, "lfo");
}

TEST (EngineState, BuffersAndObjectsAreSizedForTheDefaultRate)
{
    MorvaneAudioProcessor p;
    auto& ib = p.internalBuffers;

    EXPECT_EQ (ib.numChannels, 2);
    EXPECT_EQ (ib.numLFOs, 4);
    ASSERT_EQ (ib.lfoBuffers.size(), 4u);

    for (auto* b : { &ib.dryBuffer, &ib.repeatBuffer, &ib.grainBuffer })
    {
        EXPECT_EQ (b->getNumChannels(), 2);
        EXPECT_EQ (b->getNumSamples(), 512);
    }

    for (auto* b : { &ib.bufferSizeControl, &ib.repeatsControl, &ib.bufferSpeedControl, &ib.bufferCutoffControl,
                     &ib.grainSpeedControl, &ib.grainCutoffControl, &ib.effectsMixControl,
                     &ib.effectsMixComplementControl, &ib.delayTimeControl, &ib.feedbackControl, &ib.delayMixControl,
                     &ib.outputGainControl, &ib.dryWetControl, &ib.lfoBuffers[0], &ib.lfoBuffers[3] })
    {
        EXPECT_EQ (b->getNumChannels(), 1);
        EXPECT_EQ (b->getNumSamples(), 512);
    }

    // Only channel 1 of the dry buffer is scanned, over all 512 samples.
    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (ib.dryBuffer.getSample (1, n), 0.0f);

    ASSERT_EQ (p.delayLines.size(), 2u);

    for (const auto& line : p.delayLines)
    {
        // 48510 samples is 1.1 seconds at 44.1 kHz, the same delay memory the preparation tests
        // expect.
        EXPECT_EQ (line.getMemory().size(), 48510u);
        EXPECT_EQ (line.getWriteIndex(), 0);
        EXPECT_EQ (line.getSmoother().current, 1000.0f);
    }

    ASSERT_EQ (p.stutters.size(), 2u);

    for (const auto& stutter : p.stutters)
    {
        EXPECT_EQ (stutter.getMaxSize(), 88200);
        EXPECT_EQ (stutter.getSlice().getNumSamples(), 88200);
        EXPECT_FALSE (stutter.isHolding());
    }

    EXPECT_EQ (p.grainClouds.size(), 2u);
    EXPECT_EQ (p.dcFilters.size(), 2u);
    EXPECT_EQ (p.lfoBank.size(), 4u);
}

//==============================================================================
// Smoothers after prepare

TEST (EngineSmoothing, RampLengthsFollowThePreparedRate)
{
    struct Case
    {
        double rate;
        int cutoffRamp, mixRamp;
    };

    // Cutoff ramps last 80 ms and level and mix ramps 60 ms: 44100 x 0.08 = 3528 and 44100 x 0.06
    // = 2646, halving at 22050 to 1764 and 1323.
    const Case cases[] = { { 44100.0, 3528, 2646 }, { 48000.0, 3840, 2880 }, { 96000.0, 7680, 5760 }, { 22050.0, 1764, 1323 } };

    struct Target
    {
        const char* id;
        float value;
        juce::AudioBuffer<float> InternalAudioBuffers::*control;
        bool longRamp;
        float expected;
    };

    // Percent values are checked as fractions, so Delay_Mix 100 is 1; Output_Amplitude -70 dB is
    // the linear gain 10 to the power -3.5.
    const Target targets[] = {
        { "Buffer_Filter_Cutoff", 500.0f, &InternalAudioBuffers::bufferCutoffControl, true, 500.0f },
        { "grainDelay_Filter_Cutoff", 700.0f, &InternalAudioBuffers::grainCutoffControl, true, 700.0f },
        { "Delay_Mix", 100.0f, &InternalAudioBuffers::delayMixControl, false, 1.0f },
        { "Output_Amplitude", -70.0f, &InternalAudioBuffers::outputGainControl, false, std::pow (10.0f, -70.0f * 0.05f) },
        { "Dry_Wet", 0.0f, &InternalAudioBuffers::dryWetControl, false, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Engine e (c.rate, 1024);
        // 16384 silent samples run past the longest ramp of any case, 7680 at 96 kHz, before the
        // second prepare.
        e.runSilence (16384, 1024);

        // A second prepare starts from the last targets with no ramp in progress.
        e->prepareToPlay (c.rate, 1024);

        for (const auto& t : targets)
            e.set (t.id, t.value);

        // Effects_Mix has no ramp expectation: its control must already be 1 at the first sample,
        // checked at the end.
        e.set ("Effects_Mix", 100.0f);

        std::vector<std::vector<float>> values (std::size (targets));
        std::vector<float> effectsMix;

        // Ten blocks of 1024 give 10240 samples, enough to hold the longest ramp.
        for (int block = 0; block < 10; ++block)
        {
            e.runSilence (1024, 1024);

            for (size_t i = 0; i < std::size (targets); ++i)
            {
                const float* v = e.control (targets[i].control);
                values[i].insert (values[i].end(), v, v + 1024);
            }

            const float* m = e.control (&InternalAudioBuffers::effectsMixControl);
            effectsMix.insert (effectsMix.end(), m, m + 1024);
        }

        for (size_t i = 0; i < std::size (targets); ++i)
        {
            SCOPED_TRACE (targets[i].id);
            const int length = targets[i].longRamp ? c.cutoffRamp : c.mixRamp;
            // A ramp of length L lands on its target exactly at index L - 1 and not before,
            // pinning the length to the sample: at 44.1 kHz the cutoff still differs from 500 at
            // 3526 and equals it at 3527.
            EXPECT_NE (values[i][(size_t) length - 2], targets[i].expected);
            EXPECT_EQ (values[i][(size_t) length - 1], targets[i].expected);
        }

        EXPECT_EQ (effectsMix[0], 1.0f);
    }
}

TEST (EngineSmoothing, FirstBlockGlidesFromTheConstructionValues)
{
    Engine e;
    e.set ("Delay_Mix", 50.0f);
    e.set ("Buffer_Filter_Cutoff", 500.0f);

    std::vector<float> mix, cutoff;

    for (int block = 0; block < 8; ++block)
    {
        e.runSilence (512);
        const float* m = e.control (&InternalAudioBuffers::delayMixControl);
        const float* f = e.control (&InternalAudioBuffers::bufferCutoffControl);
        mix.insert (mix.end(), m, m + 512);
        cutoff.insert (cutoff.end(), f, f + 512);
    }

    // The first sample is already one step of the ramp, 0 + 0.5 / 2646, so the glide starts from
    // the construction value 0 rather than jumping to the target.
    EXPECT_NEAR (mix[0], 0.5f / 2646.0f, 1.0e-7f);
    EXPECT_LT (mix[2644], 0.5f);
    EXPECT_EQ (mix[2645], 0.5f);
    // 11000 - 10500 / 3528 is about 10997.02, the first linear step from 11000 down to 500.
    EXPECT_NEAR (cutoff[0], 11000.0f - 10500.0f / 3528.0f, 1.0e-2f);
    EXPECT_EQ (cutoff[3527], 500.0f);
}

//==============================================================================
// Tempo and sync periods

TEST (EngineTempo, HostTempoAndSyncPeriods)
{
    struct Case
    {
        const char* name;
        bool hasPlayHead;
        bool reportsPosition;
        std::optional<double> tempo;
        int index;
        float expectedBpm;
        float expectedMs;
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // A tempo below 1 BPM is raised to 1, so one bar takes 240000 ms; NaN, infinite or huge
    // tempos, a missing tempo, no position and no play head all fall back to 120 BPM, where one
    // bar is 2000 ms.
    const Case cases[] = {
        { "1 BAR at 120", true, true, 120.0, 3, 120.0f, 2000.0f },
        { "1/4 at 120", true, true, 120.0, 8, 120.0f, 500.0f },
        { "1/8D at 120", true, true, 120.0, 10, 120.0f, periodMs (10, 120.0f) },
        { "1/128T at 120", true, true, 120.0, 24, 120.0f, periodMs (24, 120.0f) },
        { "tempo 0", true, true, 0.0, 3, 1.0f, 240000.0f },
        { "tempo 0.5", true, true, 0.5, 3, 1.0f, 240000.0f },
        { "negative tempo", true, true, -30.0, 3, 1.0f, 240000.0f },
        { "NaN tempo", true, true, nan, 3, 120.0f, 2000.0f },
        { "infinite tempo", true, true, inf, 3, 120.0f, 2000.0f },
        { "huge tempo", true, true, 1.0e300, 3, 120.0f, 2000.0f },
        { "no tempo", true, true, std::nullopt, 3, 120.0f, 2000.0f },
        { "no position", true, false, 140.0, 3, 120.0f, 2000.0f },
        { "no play head", false, true, 140.0, 3, 120.0f, 2000.0f },
        { "90 in 7/8", true, true, 90.0, 8, 90.0f, periodMs (8, 90.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Engine e;
        e.playHead.tempo = c.tempo;
        e.playHead.reportsPosition = c.reportsPosition;

        // With the play head removed there is no tempo to read at all, only the fallback.
        if (! c.hasPlayHead)
            e->setPlayHead (nullptr);

        e.set ("Delay_Sync", 1.0f);
        e.set ("Delay_Synced_Time", (float) c.index);
        e.runSilence (64);

        EXPECT_EQ (e->bpm, c.expectedBpm);

        const float* time = e.control (&InternalAudioBuffers::delayTimeControl);
        // The first and last samples both equal the period, so a synced delay time is flat across
        // the block.
        EXPECT_EQ (time[0], c.expectedMs);
        EXPECT_EQ (time[63], c.expectedMs);
    }

    // The test expects index 10 to give a twelfth of a bar and index 22 a 192nd of a bar at 120
    // BPM.
    EXPECT_FLOAT_EQ (periodMs (10, 120.0f), 2000.0f / 12.0f);
    EXPECT_FLOAT_EQ (periodMs (22, 120.0f), 2000.0f / 192.0f);
    // Indices outside the table, 25 and -1, are expected to give one bar at 120 BPM, 2000 ms.
    EXPECT_EQ (periodMs (25, 120.0f), 2000.0f);
    EXPECT_EQ (periodMs (-1, 120.0f), 2000.0f);
}

//==============================================================================
// Modulation

TEST (EngineModulation, EachTargetFollowsTheUpwardRule)
{
    struct Case
    {
        const char* base;
        float value;
        juce::AudioBuffer<float> InternalAudioBuffers::*control;
        float maximum;
        float scale; // ms to samples for the buffer size, else 1
    };

    // The buffer size control holds samples, so its milliseconds are multiplied by 0.001 and by
    // 44100.
    const float msToSamples = 44100.0f;

    const Case cases[] = {
        { "Buffer_Size", 30.0f, &InternalAudioBuffers::bufferSizeControl, 1000.0f, msToSamples },
        { "Buffer_Repeats", 4.0f, &InternalAudioBuffers::repeatsControl, 64.0f, 1.0f },
        { "Buffer_Speed", -0.5f, &InternalAudioBuffers::bufferSpeedControl, 2.0f, 1.0f },
        { "Buffer_Filter_Cutoff", 11000.0f, &InternalAudioBuffers::bufferCutoffControl, 18000.0f, 1.0f },
        { "Grain_Delay_Speed", 0.75f, &InternalAudioBuffers::grainSpeedControl, 2.0f, 1.0f },
        { "grainDelay_Filter_Cutoff", 11000.0f, &InternalAudioBuffers::grainCutoffControl, 18000.0f, 1.0f },
        { "Effects_Mix", 30.0f, &InternalAudioBuffers::effectsMixControl, 1.0f, 1.0f },
        { "Delay_Time", 60.0f, &InternalAudioBuffers::delayTimeControl, 1000.0f, 1.0f },
        { "Delay_Feedback", 20.0f, &InternalAudioBuffers::feedbackControl, 1.0f, 1.0f },
        { "Delay_Mix", 0.0f, &InternalAudioBuffers::delayMixControl, 1.0f, 1.0f },
        { "Dry_Wet", 50.0f, &InternalAudioBuffers::dryWetControl, 1.0f, 1.0f },
    };

    // These four take percent values, which the rule uses as fractions.
    const auto isPercent = [] (const juce::String& id)
    {
        return id == "Effects_Mix" || id == "Delay_Feedback" || id == "Delay_Mix" || id == "Dry_Wet";
    };

    struct Routing
    {
        float source, depth;
        bool modulated;
    };

    // Only a non-zero source with a non-zero depth modulates; depth 0 or source 0 must leave the
    // control at the plain value.
    const Routing routings[] = { { 2.0f, 75.0f, true }, { 2.0f, 0.0f, false }, { 0.0f, 75.0f, false } };

    for (const auto& c : cases)
    {
        for (const auto& r : routings)
        {
            SCOPED_TRACE (juce::String (c.base) + " source " + juce::String (r.source) + " depth " + juce::String (r.depth));
            Engine e;
            e.set (lfoId (2, "Rate"), 37.0f);
            e.set (lfoId (2, "Wave"), 2.0f);
            e.set (c.base, c.value);
            e.set (juce::String (c.base) + "_Mod_Source", r.source);
            e.set (juce::String (c.base) + "_Mod_Depth", r.depth);

            e.runSilence (512);
            e.runSilence (512);

            const float v = (isPercent (c.base) ? c.value * 0.01f : c.value);
            const float d = r.depth * 0.01f;
            const float* out = e.control (c.control);
            const float* lfo = e.lfo (2);

            for (int n = 0; n < 512; ++n)
            {
                // The rule moves the value upward toward the target's maximum: v + d x lfo x
                // (maximum - v); e.g. Delay_Feedback 20 % at depth 75 % with an LFO sample of 0.5
                // gives 0.2 + 0.375 x 0.8 = 0.5.
                float expected = r.modulated ? ((d * lfo[n]) * (c.maximum - v)) + v : v;

                // For the buffer size, 30 ms unmodulated becomes 30 x 0.001 x 44100 = 1323
                // samples.
                if (c.scale != 1.0f)
                    expected = (expected * 0.001f) * c.scale;

                // The expectation repeats the same operations in the same order, because ASSERT_EQ
                // demands bit-exact floats.
                ASSERT_EQ (out[n], expected) << n;
            }

            if (r.modulated)
            {
                // A modulated control must actually vary within the block, so a constant LFO
                // cannot pass.
                EXPECT_GT (*std::max_element (out, out + 512), *std::min_element (out, out + 512));
            }
        }
    }
}

TEST (EngineModulation, EffectsMixAtFullStaysOne)
{
    Engine e;
    e.set ("Effects_Mix", 100.0f);
    e.set ("Effects_Mix_Mod_Source", 1.0f);
    e.set ("Effects_Mix_Mod_Depth", 100.0f);
    e.runSilence (1024);

    // At 100 % the rule gives 1 + d x lfo x (1 - 1) = 1 whatever the LFO does, and the complement
    // 1 - 1 = 0.
    const float* mix = e.control (&InternalAudioBuffers::effectsMixControl);
    const float* complement = e.control (&InternalAudioBuffers::effectsMixComplementControl);

    for (int n = 0; n < 512; ++n)
    {
        ASSERT_EQ (mix[n], 1.0f);
        ASSERT_EQ (complement[n], 0.0f);
    }
}

TEST (EngineModulation, SyncedIndicesTruncateForTheDelayAndRoundForTheLFO)
{
    // Sine LFO 1 reads phase 0 at the first sample after prepare: output exactly 0.5.
    Engine e (44100.0, 512, false);
    e.set ("Delay_Sync", 1.0f);
    e.set ("Delay_Synced_Time", 3.0f);
    e.set ("Delay_Time_Mod_Source", 1.0f);
    e.set ("Delay_Time_Mod_Depth", 100.0f);
    e.set (lfoId (2, "Sync"), 1.0f);
    e.set (lfoId (2, "Synced_Rate"), 3.0f);
    e.set (lfoId (2, "Rate_Mod_Source"), 1.0f);
    e.set (lfoId (2, "Rate_Mod_Depth"), 100.0f);
    e->prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    e.process (one);

    ASSERT_EQ (e.lfo (1)[0], 0.5f);

    // 3 + 0.5 x 21 = 13.5: the delay truncates to 13 (1/16D), the LFO rounds to 14 (1/16).
    EXPECT_EQ (e.control (&InternalAudioBuffers::delayTimeControl)[0], periodMs (13, 120.0f));
    EXPECT_FLOAT_EQ (periodMs (13, 120.0f), 2000.0f / 24.0f);
    // The increment is the sample period times the synced frequency; index 14 at 120 BPM is a 125
    // ms period, 8 Hz.
    EXPECT_EQ (e->lfoBank[1].getIncrement(), (float) (1.0 / 44100.0) * (1000.0f / periodMs (14, 120.0f)));
    EXPECT_FLOAT_EQ (1000.0f / periodMs (14, 120.0f), 8.0f);

    // Over a block the delay index is truncated sample by sample.
    e.set (lfoId (1, "Rate"), 29.0f);
    e.runSilence (512);
    const float* lfo = e.lfo (1);
    const float* time = e.control (&InternalAudioBuffers::delayTimeControl);

    for (int n = 0; n < 512; ++n)
        ASSERT_EQ (time[n], periodMs ((int) (((1.0f * lfo[n]) * (24.0f - 3.0f)) + 3.0f), 120.0f)) << n;
}

TEST (EngineModulation, SyncedLFOIndexRoundsHalvesToEvenWithinTheTable)
{
    // LFO 2, synced and modulated by LFO 1, reads LFO 1's output of the same sample.
    // At the first sample after prepare LFO 1 reads phase 0: sine gives 0.5, square 1.
    struct Case
    {
        const char* name;
        float base, depthPercent;
        int sourceWave;
        int expected, wrong; // wrong: what halves rounded up, truncation, a lost depth or no limit would give
    };

    // Each case computes base + depth x source output x (24 - base); e.g. the square source at
    // depth 50 % gives 5 + 0.5 x 1 x 19 = 14.5, which rounds to 14, and out-of-range results are
    // held to 0 through 24.
    const Case cases[] = {
        { "5 + 0.5 x 19 = 14.5", 5.0f, 100.0f, 0, 14, 15 },
        { "9 + 0.5 x 15 = 16.5", 9.0f, 100.0f, 0, 16, 17 },
        { "3 + 0.5 x 21 = 13.5", 3.0f, 100.0f, 0, 14, 13 },
        { "depth 50 %, source 1: 14.5", 5.0f, 50.0f, 1, 14, 15 },
        { "0 + 0.5 x 24 = 12", 0.0f, 50.0f, 1, 12, 24 },
        // Raw values beyond the ranges still keep the index inside the table.
        { "3 + 1.5 x 21 = 34.5", 3.0f, 300.0f, 0, 24, 34 },
        { "30 - 0.5 x 6 = 27", 30.0f, 100.0f, 0, 24, 27 },
        { "-10 + 0.125 x 34 = -5.75", -10.0f, 25.0f, 0, 0, -6 },
    };

    const auto increment = [] (int index)
    {
        return (float) (1.0 / 44100.0) * (1000.0f / periodMs (index, 120.0f));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Guards the case itself: if the right and wrong indices gave the same increment, the
        // check below would prove nothing.
        ASSERT_NE (increment (c.expected), increment (c.wrong));

        Engine e (44100.0, 512, false);
        e.set (lfoId (1, "Wave"), (float) c.sourceWave);
        e.set (lfoId (2, "Sync"), 1.0f);
        e.set (lfoId (2, "Synced_Rate"), c.base);
        e.set (lfoId (2, "Rate_Mod_Source"), 1.0f);
        e.set (lfoId (2, "Rate_Mod_Depth"), c.depthPercent);
        e->prepareToPlay (44100.0, 512);

        juce::AudioBuffer<float> one (2, 1);
        one.clear();
        e.process (one);

        // Sine at phase 0 gives 0.5 and square gives 1, the source values used in the case names.
        ASSERT_EQ (e.lfo (1)[0], c.sourceWave == 0 ? 0.5f : 1.0f);
        EXPECT_EQ (e->lfoBank[1].getIncrement(), increment (c.expected));
    }
}
