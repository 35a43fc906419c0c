/*
 * Drives each stage of the audio frame on its own. The stages are the control fills, the
 * modulation rule, dry copy and mixing, the LFO bank, host tempo and chunking, and each DSP
 * object's reset and prepare. Scratch holds one block of InternalAudioBuffers whose LFO outputs
 * are fixed ramps, so each expected control value can be rebuilt by hand with upward and compared
 * with exact equality. The LFO bank tests instead replay each LFO alone, sample by sample, and
 * compare outputs and state bit for bit.
 */
#include <gtest/gtest.h>

#include "engine/ControlFills.h"
#include "engine/DelayLine.h"
#include "engine/FastCos.h"
#include "engine/FrameMixing.h"
#include "engine/HostBlock.h"
#include "engine/LFOBank.h"
#include "engine/ModulationRule.h"
#include "engine/StateVariableFilter.h"
#include "engine/Stutter.h"
#include "engine/SyncDivisions.h"

#include <array>
#include <cmath>
#include <limits>
#include <vector>

// The frame's stages driven on their own: hand-made records, scratch buffers and LFO outputs,
// no processor, no parameter state.

namespace
{
// Every Scratch-based test runs one block of this many samples, and the LFO ramps are written for
// this many.
constexpr int blockLength = 64;

// Scratch buffers for one block, with LFO n's output set to a known ramp: n / 8 + sample / 1024.
struct Scratch
{
    Scratch()
    {
        // The buffers are prepared for one block before the ramps are written into them.
        ib.prepare (InternalAudioBuffers::capacityFor (blockLength));

        // LFO buffers are indexed from 0 but sources are numbered from 1, so buffer k holds source
        // k + 1's ramp; source 2 at sample 10 reads 2/8 + 10/1024 = 0.259765625.
        for (int k = 0; k < engine::numLFOs; ++k)
            for (int n = 0; n < blockLength; ++n)
                ib.lfoBuffers[(size_t) k].setSample (0, n, lfoAt (k + 1, n));
    }

    static float lfoAt (int source, int n) { return (float) source / 8.0f + (float) n / 1024.0f; }

    // Takes a pointer to a member buffer so each test can name the control it reads; only channel
    // 0 is read.
    const float* control (juce::AudioBuffer<float> InternalAudioBuffers::*member) const
    {
        return (ib.*member).getReadPointer (0);
    }

    InternalAudioBuffers ib;
};

// Expected value of a control pushed up towards its ceiling: value + depth × lfo × (ceiling −
// value), e.g. 100 towards 1000 at depth 0.5 and LFO 0.125 gives 156.25. The tests compare with
// exact equality, so the grouping here fixes the float rounding they expect.
float upward (float value, float ceiling, float depth, float lfo)
{
    return ((depth * lfo) * (ceiling - value)) + value;
}
} // namespace

//==============================================================================
TEST (FrameModulation, RuleAppliesOnlyToAnLFOSourceWithDepth)
{
    struct Case
    {
        int source;
        float depth;
        bool modulated;
    };

    // Only sources 1 to 4 with a depth above zero count; source 0, 5 or −1, and depth 0 or −0.2,
    // leave the value untouched.
    const Case cases[] = { { 1, 0.5f, true }, { 4, 1.0f, true }, { 0, 0.5f, false }, { 2, 0.0f, false },
                           { 5, 0.5f, false }, { -1, 0.5f, false }, { 3, -0.2f, false } };

    Scratch s;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "source " << c.source << " depth " << c.depth);
        EXPECT_EQ (engine::isModulated (c.source, c.depth), c.modulated);

        std::vector<float> filled ((size_t) blockLength), modulated ((size_t) blockLength, 200.0f);
        // fillModulated writes from a base of 100, while modulateInPlace works on the 200 already
        // in the buffer; both rise towards the ceiling of 1000 by the source's LFO.
        engine::fillModulated (filled.data(), 100.0f, 1000.0f, c.source, c.depth, s.ib.lfoBuffers, blockLength);
        engine::modulateInPlace (modulated.data(), 1000.0f, c.source, c.depth, s.ib.lfoBuffers, blockLength);

        for (int n = 0; n < blockLength; ++n)
        {
            const float lfo = c.modulated ? Scratch::lfoAt (c.source, n) : 0.0f;
            ASSERT_EQ (filled[(size_t) n], c.modulated ? upward (100.0f, 1000.0f, c.depth, lfo) : 100.0f) << n;
            ASSERT_EQ (modulated[(size_t) n], c.modulated ? upward (200.0f, 1000.0f, c.depth, lfo) : 200.0f) << n;
        }
    }

    // Full depth at a full LFO reaches the ceiling, and never passes it.
    EXPECT_EQ (engine::modulate (30.0f, 1000.0f, 1.0f, 1.0f), 1000.0f);
    // An LFO of 0 leaves the value where it was, whatever the depth.
    EXPECT_EQ (engine::modulate (30.0f, 1000.0f, 1.0f, 0.0f), 30.0f);
}

TEST (FrameControls, BufferRepeatControlsConvertTheSliceToSamples)
{
    Scratch s;
    BufferParameters v;
    v.sizeMs = 30.0f;
    v.repeats = 4;
    v.speed = -0.5f;
    v.repeatsModSource = 2;
    v.repeatsModDepth = 0.25f;

    const ModulationCeilings ceilings;
    // At 48000 Hz the 30 ms slice is 1440 samples, and the expected value converts to seconds
    // first to match the fill's rounding. Repeats rise towards 64, the ceiling a default
    // ModulationCeilings gives them here, and the negative speed passes through unchanged.
    engine::fillBufferRepeatControls (v, ceilings, 48000.0f, s.ib, blockLength);

    for (int n = 0; n < blockLength; ++n)
    {
        ASSERT_EQ (s.control (&InternalAudioBuffers::bufferSizeControl)[n], (30.0f * 0.001f) * 48000.0f);
        ASSERT_EQ (s.control (&InternalAudioBuffers::repeatsControl)[n], upward (4.0f, 64.0f, 0.25f, Scratch::lfoAt (2, n)));
        ASSERT_EQ (s.control (&InternalAudioBuffers::bufferSpeedControl)[n], -0.5f);
    }
}

TEST (FrameControls, GrainSizeTakesTheFirstSampleOfItsSource)
{
    Scratch s;
    GrainDelayParameters v;
    v.sizeMs = 30.0f;
    v.sizeModSource = 3;
    v.sizeModDepth = 0.8f;

    const ModulationCeilings ceilings;
    // Only sample 0 of source 3 counts (0.375): 30 + 0.8 × 0.375 × (500 − 30) = 171 ms, about 7541
    // samples at 44100 Hz.
    const float ms = upward (30.0f, 500.0f, 0.8f, Scratch::lfoAt (3, 0));
    EXPECT_EQ (engine::grainSizeSamples (v, ceilings, 44100.0f, s.ib), 44100.0f * (ms * 0.001f));

    v.sizeModDepth = 0.0f;
    EXPECT_EQ (engine::grainSizeSamples (v, ceilings, 44100.0f, s.ib), 44100.0f * (30.0f * 0.001f));

    std::vector<GrainCloud> clouds (2);
    // With depth back at 0, each cloud gets 30 ms at 44100 Hz, 1323 samples; the grain count and
    // window are those of the otherwise untouched parameters.
    engine::applyGrainSettings (v, ceilings, 44100.0f, s.ib, clouds);

    for (const auto& cloud : clouds)
    {
        EXPECT_EQ (cloud.getGrainSize(), 1323.0f);
        EXPECT_EQ (cloud.getNumGrains(), 16);
        EXPECT_EQ (cloud.getWindowShape(), GrainCloud::hannWindow);
    }
}

TEST (FrameControls, SmoothedSharesAreClampedBeforeTheirModulation)
{
    Scratch s;
    EffectsMixParameters mix;
    mix.mix.setCurrentAndTargetValue (1.5f);   // beyond the range: clamped to 1
    mix.mixModSource = 1;
    mix.mixModDepth = 1.0f;

    // The 1.5 is clamped to 1 first, so full-depth modulation towards a ceiling of 1 adds nothing:
    // 1 + lfo × (1 − 1) stays 1, and the complement is 0.
    engine::fillEffectsMixControls (mix, s.ib, blockLength);

    for (int n = 0; n < blockLength; ++n)
    {
        ASSERT_EQ (s.control (&InternalAudioBuffers::effectsMixControl)[n], 1.0f);
        ASSERT_EQ (s.control (&InternalAudioBuffers::effectsMixComplementControl)[n], 0.0f);
    }

    OutputParameters output;
    output.dryWet.reset (blockLength);
    output.dryWet.setCurrentAndTargetValue (0.0f);
    output.dryWet.setTargetValue (0.5f);
    output.dryWetModSource = 4;
    output.dryWetModDepth = 0.5f;
    output.gain.setCurrentAndTargetValue (0.25f);

    engine::fillDryWetControl (output, s.ib, blockLength);
    engine::fillOutputGainControl (output, s.ib, blockLength);

    // Replays the same 64-sample ramp from 0 to 0.5 that dryWet follows, so each sample can be
    // clamped, then modulated by source 4 (0.5 + n/1024) towards 1 as the fill does; the gain
    // holds at 0.25.
    juce::SmoothedValue<float> ramp;
    ramp.reset (blockLength);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (0.5f);

    for (int n = 0; n < blockLength; ++n)
    {
        const float w = juce::jlimit (0.0f, 1.0f, ramp.getNextValue());
        ASSERT_EQ (s.control (&InternalAudioBuffers::dryWetControl)[n], upward (w, 1.0f, 0.5f, Scratch::lfoAt (4, n))) << n;
        ASSERT_EQ (s.control (&InternalAudioBuffers::outputGainControl)[n], 0.25f);
    }
}

TEST (FrameControls, DelayTimeFreeOrSyncedWithItsModulation)
{
    struct Case
    {
        const char* name;
        bool synced, modulated;
    };

    const Case cases[] = { { "free", false, false }, { "free, modulated", false, true },
                           { "synced", true, false }, { "synced, modulated", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scratch s;
        DelayParameters v;
        v.timeMs = 60.0f;
        v.isSynced = c.synced;
        v.syncedTimeIndex = 3;
        v.timeModSource = c.modulated ? 4 : 0;
        v.timeModDepth = 1.0f;
        v.feedback = 0.3f;
        v.mix.setCurrentAndTargetValue (0.4f);

        const ModulationCeilings ceilings;
        // At 90 bpm, free time is 60 ms, or rises towards 1000 with full-depth source 4. Synced
        // time is the period of index 3, or of the modulated index, e.g. sample 0 gives 3 + 0.5 ×
        // 21 = 13.5, truncated to 13. Feedback and mix pass through unchanged.
        engine::fillDelayControls (v, ceilings, 90.0f, s.ib, blockLength);

        for (int n = 0; n < blockLength; ++n)
        {
            const float lfo = Scratch::lfoAt (4, n);
            float expected = 60.0f;

            if (c.synced)
                // The synced index is truncated towards zero: 3 + 0.5.. x 21 lands on 13 or 14.
                expected = syncPeriodMs (c.modulated ? (int) upward (3.0f, 24.0f, 1.0f, lfo) : 3, 90.0f);
            else if (c.modulated)
                expected = upward (60.0f, 1000.0f, 1.0f, lfo);

            ASSERT_EQ (s.control (&InternalAudioBuffers::delayTimeControl)[n], expected) << n;
            ASSERT_EQ (s.control (&InternalAudioBuffers::feedbackControl)[n], 0.3f);
            ASSERT_EQ (s.control (&InternalAudioBuffers::delayMixControl)[n], 0.4f);
        }
    }
}

//==============================================================================
TEST (FrameMixing, DryCopySilencesNonFiniteInput)
{
    Scratch s;
    std::array<std::vector<float>, 2> host { std::vector<float> ((size_t) blockLength, 0.25f),
                                             std::vector<float> ((size_t) blockLength, -0.5f) };
    host[0][3] = std::numeric_limits<float>::quiet_NaN();
    host[1][7] = -std::numeric_limits<float>::infinity();
    std::array<float*, 2> channels { host[0].data(), host[1].data() };

    // Non-finite samples (the NaN at channel 0 sample 3 and −inf at channel 1 sample 7) become 0
    // in both the host channel and the dry copy; all other samples pass unchanged.
    engine::copyDry (channels.data(), 2, s.ib, blockLength);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < blockLength; ++n)
        {
            const bool poisoned = (c == 0 && n == 3) || (c == 1 && n == 7);
            const float expected = poisoned ? 0.0f : (c == 0 ? 0.25f : -0.5f);
            ASSERT_EQ (host[(size_t) c][(size_t) n], expected);
            ASSERT_EQ (s.ib.dryBuffer.getSample (c, n), expected);
        }
}

TEST (FrameMixing, CrossfadeIsLinearAndTheDryWetMixEqualPower)
{
    Scratch s;
    EffectsMixParameters mix;
    mix.mix.setCurrentAndTargetValue (0.25f);
    // Mix 0.25 weights the repeat buffer by 0.75 and the grain buffer by 0.25: 0.75 × 0.8 + 0.25 ×
    // −0.4 = 0.5.
    engine::fillEffectsMixControls (mix, s.ib, blockLength);

    for (int c = 0; c < 2; ++c)
    {
        s.ib.repeatBuffer.clear (c, 0, blockLength);
        s.ib.grainBuffer.clear (c, 0, blockLength);
        juce::FloatVectorOperations::fill (s.ib.repeatBuffer.getWritePointer (c), 0.8f, blockLength);
        juce::FloatVectorOperations::fill (s.ib.grainBuffer.getWritePointer (c), -0.4f, blockLength);
        juce::FloatVectorOperations::fill (s.ib.dryBuffer.getWritePointer (c), 0.5f, blockLength);
    }

    std::array<std::vector<float>, 2> host { std::vector<float> ((size_t) blockLength), std::vector<float> ((size_t) blockLength) };
    std::array<float*, 2> channels { host[0].data(), host[1].data() };

    engine::crossfadeEffects (channels.data(), 2, s.ib, blockLength);

    const float crossfaded = (1.0f - 0.25f) * 0.8f + 0.25f * -0.4f;
    // Checked at one sample before the dry/wet stage overwrites the host buffers.
    EXPECT_EQ (host[1][10], crossfaded);

    OutputParameters output;
    output.dryWet.setCurrentAndTargetValue (0.3f);
    engine::fillDryWetControl (output, s.ib, blockLength);
    engine::mixDryWet (channels.data(), 2, s.ib, blockLength);

    // The 0.3 dry/wet value splits a quarter turn: the wet side gets cos(0.7 × π/2) and the dry
    // side cos(0.3 × π/2), and equalPowerGains must return the same two values through fastCos.
    const float wetGain = vesklib::fastCos ((float) ((1.0 - 0.3) * 1.5707963267948966));
    const float dryGain = vesklib::fastCos ((float) (0.3 * 1.5707963267948966));
    EXPECT_EQ (vesklib::equalPowerGains (0.3f).atEnd, wetGain);
    EXPECT_EQ (vesklib::equalPowerGains (0.3f).atStart, dryGain);

    // Every sample of both channels should be wetGain × 0.5 + dryGain × 0.5.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < blockLength; ++n)
            ASSERT_EQ (host[(size_t) c][(size_t) n], wetGain * crossfaded + dryGain * 0.5f);
}

TEST (FrameMixing, OutputGainThenEachChannelsDCBlocker)
{
    Scratch s;
    OutputParameters output;
    output.gain.setCurrentAndTargetValue (0.5f);
    engine::fillOutputGainControl (output, s.ib, blockLength);

    // One blocker per channel, each starting from the same prepared state.
    std::vector<vesklib::DCFilter<float>> blockers (2);
    for (auto& b : blockers)
        b.prepare (44100.0);

    std::array<std::vector<float>, 2> host { std::vector<float> ((size_t) blockLength, 1.0f),
                                             std::vector<float> ((size_t) blockLength, -1.0f) };
    std::array<float*, 2> channels { host[0].data(), host[1].data() };
    engine::applyOutputGain (channels.data(), 2, s.ib, blockers, blockLength);

    vesklib::DCFilter<float> reference;
    reference.prepare (44100.0);

    // A fresh blocker fed the gained level 0.5 gives the expected channel 0; channel 1, fed −0.5
    // from an identical start, must give exactly the negative.
    for (int n = 0; n < blockLength; ++n)
    {
        const float y = reference.processSample (0.5f);
        ASSERT_EQ (host[0][(size_t) n], y);
        ASSERT_EQ (host[1][(size_t) n], -y);
    }
}

//==============================================================================
TEST (FrameLFOBank, RatesFollowTheirSourcesInLFOOrder)
{
    // LFO 2 (saw up, 10 Hz) is pushed towards 40 Hz by LFO 1 (square) and sees LFO 1's output
    // of the same sample; LFO 3 (unmodulated) takes its rate at the first sample.
    std::vector<vesklib::LFO<float>> bank (engine::numLFOs);
    std::vector<mrv::LFOParameters> parameters (engine::numLFOs);
    std::array<float, engine::numLFOs> latest {};
    std::vector<juce::AudioBuffer<float>> outputs (engine::numLFOs, juce::AudioBuffer<float> (1, blockLength));

    for (auto& lfo : bank)
        lfo.prepare (1000.0);

    parameters[0].waveIndex = 1;
    parameters[0].rateHz = 100.0f;
    parameters[1].waveIndex = 2;
    parameters[1].rateHz = 10.0f;
    parameters[1].rateModSource = 1;
    parameters[1].rateModDepth = 1.0f;
    parameters[2].isSynced = true;
    parameters[2].syncedRateIndex = 8;   // 1/4 at 120 bpm: 2 Hz

    engine::runLFOBank (bank, parameters, latest, outputs, 120.0f, blockLength);

    // LFO 2's phase is replayed from 0: each sample adds period × (10 + 30 × LFO 1's output at
    // that sample) and wraps once on reaching 1.
    const float period = (float) (1.0 / 1000.0);
    float expectedPhase = 0.0f;

    for (int n = 0; n < blockLength; ++n)
    {
        const float source = outputs[0].getSample (0, n);
        expectedPhase += period * (source * (40.0f - 10.0f) + 10.0f);

        if (expectedPhase >= 1.0f)
            expectedPhase -= 1.0f;
    }

    EXPECT_EQ (bank[1].getPhase(), expectedPhase);
    // Index 8 at 120 bpm is 500 ms, so the increment is 0.001 × 2 Hz.
    EXPECT_EQ (bank[2].getIncrement(), period * (1000.0f / syncPeriodMs (8, 120.0f)));
    EXPECT_FLOAT_EQ (bank[2].getIncrement() * 1000.0f, 2.0f);

    // latest keeps each LFO's last output of the block; the bank test below reads it as the source
    // value carried into the next block.
    for (int k = 0; k < engine::numLFOs; ++k)
        EXPECT_EQ (latest[(size_t) k], outputs[(size_t) k].getSample (0, blockLength - 1)) << k;
}

TEST (FrameLFOBank, SyncedModulationRoundsAndStaysInsideTheTable)
{
    vesklib::LFO<float> lfo;
    lfo.prepare (44100.0);
    const float period = (float) (1.0 / 44100.0);

    // The listed indices match base + amount × (24 − base) rounded half to even and held to 0..24:
    // 13.5 and 14.5 both give 14, 16.5 gives 16, 34.5 gives 24 and −5.75 gives 0.
    const struct { int base; float amount; int index; } cases[] {
        { 3, 0.5f, 14 }, { 5, 0.5f, 14 }, { 9, 0.5f, 16 }, { 3, 1.5f, 24 }, { -10, 0.125f, 0 },
    };

    for (const auto& c : cases)
    {
        lfo.setModulatedRate (true, 1.0f, c.base, c.amount, 120.0f);
        EXPECT_EQ (lfo.getIncrement(), period * (1000.0f / syncPeriodMs (c.index, 120.0f))) << c.base << " " << c.amount;
    }

    // Free rate 10 Hz with amount 0.5 rises halfway to 40 Hz: 10 + 0.5 × 30 = 25.
    lfo.setModulatedRate (false, 10.0f, 0, 0.5f, 120.0f);
    EXPECT_EQ (lfo.getIncrement(), period * 25.0f);
    EXPECT_EQ (vesklib::LFO<float>::maxSyncedIndex, lastSyncDivision);
}

TEST (FrameLFOBank, TheBankRunsEachLFOAsItWouldRunAlone)
{
    // The bank runs unmodulated LFOs side by side and modulated ones with their states held apart;
    // each must give what it gives sample by sample on its own, LFO 1 to 4 within a sample: every
    // wave (and wave numbers outside the table), free and synced rates, sources of either order,
    // step counters about to wrap, blocks of any length.
    std::vector<vesklib::LFO<float>> bank (engine::numLFOs), alone (engine::numLFOs);
    std::vector<mrv::LFOParameters> parameters (engine::numLFOs);
    std::array<float, engine::numLFOs> latest {}, aloneLatest {};
    std::vector<juce::AudioBuffer<float>> outputs (engine::numLFOs, juce::AudioBuffer<float> (1, 300));
    juce::Random random (4);

    for (int k = 0; k < engine::numLFOs; ++k)
    {
        // Both copies of each LFO get the same seed so their random waves match.
        bank[(size_t) k].seedRandomWaves (k);
        alone[(size_t) k].seedRandomWaves (k);
        bank[(size_t) k].prepare (48000.0);
        alone[(size_t) k].prepare (48000.0);
    }

    for (int block = 0; block < 300; ++block)
    {
        SCOPED_TRACE (block);
        const float bpm = 40.0f + random.nextFloat() * 200.0f;
        // One block in five is 0 to 2 samples long; the others run 1 to 300, the size of the
        // output buffers.
        const int length = random.nextInt (5) == 0 ? random.nextInt (3) : 1 + random.nextInt (300);
        // In one block in three no LFO is modulated, so all four take the unmodulated side-by-side
        // path together.
        const bool noneModulated = random.nextInt (3) == 0;

        for (auto& p : parameters)
        {
            p.waveIndex = random.nextInt (9) - 1;
            p.rateHz = random.nextInt (4) == 0 ? 40.0f : random.nextFloat() * 2000.0f;
            p.isSynced = random.nextBool();
            p.syncedRateIndex = random.nextInt (25);
            p.rateModSource = random.nextInt (5);
            p.rateModDepth = noneModulated || random.nextBool() ? 0.0f : random.nextFloat();
        }

        engine::runLFOBank (bank, parameters, latest, outputs, bpm, length);

        for (int n = 0; n < length; ++n)
        {
            for (int k = 0; k < engine::numLFOs; ++k)
            {
                auto& lfo = alone[(size_t) k];
                const auto& p = parameters[(size_t) k];
                const int source = p.rateModSource.load();

                // Replays the bank's rule. A modulated LFO takes its rate every sample from its
                // source's latest output times depth: this sample's value for a lower-numbered
                // source, the previous sample's (or previous block's) for itself or a higher one.
                // An unmodulated LFO sets its rate once, at sample 0.
                if (source > 0 && p.rateModDepth > 0.0f)
                    lfo.setModulatedRate (p.isSynced, p.rateHz, p.syncedRateIndex, aloneLatest[(size_t) source - 1] * p.rateModDepth, bpm);
                else if (n == 0)
                    lfo.setRate (p.isSynced, p.rateHz, p.syncedRateIndex, bpm);

                aloneLatest[(size_t) k] = lfo.process (p.waveIndex);
                ASSERT_EQ (outputs[(size_t) k].getSample (0, n), aloneLatest[(size_t) k]) << "LFO " << k << ", sample " << n;
            }
        }

        for (int k = 0; k < engine::numLFOs; ++k)
        {
            // Phase, previous phase, step counter and increment are compared too, since they carry
            // into the next block.
            ASSERT_EQ (bank[(size_t) k].getPhase(), alone[(size_t) k].getPhase());
            ASSERT_EQ (bank[(size_t) k].getPreviousPhase(), alone[(size_t) k].getPreviousPhase());
            ASSERT_EQ (bank[(size_t) k].getStepCounter(), alone[(size_t) k].getStepCounter());
            ASSERT_EQ (bank[(size_t) k].getIncrement(), alone[(size_t) k].getIncrement());
            ASSERT_EQ (latest[(size_t) k], aloneLatest[(size_t) k]);
        }
    }
}

//==============================================================================
TEST (FrameHostBlock, TempoFromTheHost)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // Ordinary tempos pass through; 0, 0.5 and −30 give 1, while NaN, infinity and 1e300 fall back
    // to 120.
    const struct { double host; float tempo; } cases[] {
        { 120.0, 120.0f }, { 90.0, 90.0f }, { 0.0, 1.0f }, { 0.5, 1.0f }, { -30.0, 1.0f },
        { nan, 120.0f }, { inf, 120.0f }, { 1.0e300, 120.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (engine::blockTempo (c.host), c.tempo) << c.host;
}

TEST (FrameHostBlock, ChunksCoverTheBlockWithinTheCapacity)
{
    struct Chunk
    {
        int start, length;
        bool first;

        bool operator== (const Chunk& o) const { return start == o.start && length == o.length && first == o.first; }
    };

    // 130 samples in 64 give 64, 64 and 2; a capacity of 0 still gives one-sample chunks; zero
    // samples still give one empty first chunk. The 1000-in-64 case lists no chunks, so only the
    // coverage checks below apply to it.
    const struct { int samples, capacity; std::vector<Chunk> chunks; } cases[] {
        { 100, 544, { { 0, 100, true } } },
        { 1000, 64, {} },
        { 0, 64, { { 0, 0, true } } },
        { 130, 64, { { 0, 64, true }, { 64, 64, false }, { 128, 2, false } } },
        { 3, 0, { { 0, 1, true }, { 1, 1, false }, { 2, 1, false } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.samples << " in " << c.capacity);
        std::vector<Chunk> seen;
        engine::forEachChunk (c.samples, c.capacity, [&] (int start, int length, bool first) { seen.push_back ({ start, length, first }); });

        if (! c.chunks.empty())
        {
            EXPECT_TRUE (seen == c.chunks);
        }

        // In every case, chunks must start where the last one ended, fit within the capacity
        // (taken as at least 1) and add up to the whole block.
        int covered = 0;

            for (const auto& chunk : seen)
        {
            EXPECT_EQ (chunk.start, covered);
            EXPECT_LE (chunk.length, juce::jmax (1, c.capacity));
            covered += chunk.length;
        }

        EXPECT_EQ (covered, c.samples);
    }
}

TEST (FrameHostBlock, SyncPeriodsAndTheirFallback)
{
    // Index 3 at 120 bpm is 2000 ms and scales with 120 / bpm, so at 1 bpm it is 240000; index 8
    // is 500 ms, index 10 a twelfth of 2000.
    EXPECT_EQ (syncPeriodMs (3, 120.0f), 2000.0f);
    EXPECT_EQ (syncPeriodMs (8, 120.0f), 500.0f);
    EXPECT_FLOAT_EQ (syncPeriodMs (10, 120.0f), 2000.0f / 12.0f);
    EXPECT_EQ (syncPeriodMs (3, 1.0f), 240000.0f);

    // Indices outside 0..24 give 2000 ms, the same as index 3.
    for (const int outside : { -1, 25, 1000 })
        EXPECT_EQ (syncPeriodMs (outside, 120.0f), 2000.0f) << outside;
}

//==============================================================================
// Every DSP object's reset silences it: after sound, a reset and silence give silence.
TEST (FrameLifecycle, ResetSilencesEveryObject)
{
    juce::Random random (5);
    std::vector<float> noise (4096), silence (4096, 0.0f), out (4096);

    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;

    // Constant controls that leave each object ringing: a 441-sample slice, 0.9 feedback at full
    // mix, a resonant 2000 Hz cutoff.
    const std::vector<float> size (4096, 441.0f), repeats (4096, 3.0f), speed (4096, 0.7f), cutoff (4096, 2000.0f),
        time (4096, 30.0f), feedback (4096, 0.9f), mix (4096, 1.0f);

    // Checks all 4096 output samples against exact 0.
    const auto expectSilent = [&] (const char* name)
    {
        for (size_t n = 0; n < out.size(); ++n)
            ASSERT_EQ (out[n], 0.0f) << name << " sample " << n;
    };

    Stutter stutter;
    stutter.prepare (44100.0);
    stutter.process (noise.data(), out.data(), size.data(), repeats.data(), speed.data(), 4096);
    // Reset comes between the noise run and the silence run; anything left in the slice would
    // appear in the silent output.
    stutter.reset();
    stutter.process (silence.data(), out.data(), size.data(), repeats.data(), speed.data(), 4096);
    expectSilent ("buffer repeat");

    vesklib::StateVariableFilter<float> filter;
    filter.prepare (44100.0);
    out = noise;
    filter.process (out.data(), cutoff.data(), 4096, 0.9f, 2);
    filter.reset();
    out = silence;
    filter.process (out.data(), cutoff.data(), 4096, 0.9f, 2);
    expectSilent ("filter");

    GrainCloud cloud;
    cloud.prepare (44100.0);
    cloud.setBlockSettings (16, 441.0f, 1.0f, 0.5f, 0.5f, 0.5f);
    cloud.process (noise.data(), out.data(), speed.data(), 4096);
    cloud.reset();
    // Reset also returns the write position to 0.
    EXPECT_EQ (cloud.getWritePosition(), 0);
    cloud.process (silence.data(), out.data(), speed.data(), 4096);
    expectSilent ("grain cloud");

    vesklib::DelayLine<float> line;
    line.prepare (44100.0);
    out = noise;
    line.process (out.data(), time.data(), feedback.data(), mix.data(), 4096);
    line.reset();
    // After reset the delay smoother sits at the requested delay rather than gliding towards it.
    EXPECT_EQ (line.getSmoother().current, line.getRequestedDelay());
    out = silence;
    line.process (out.data(), time.data(), feedback.data(), mix.data(), 4096);
    expectSilent ("delay line");

    vesklib::DCFilter<float> blocker;
    blocker.prepare (44100.0);
    out = noise;
    blocker.process (out.data(), 4096);
    blocker.reset();
    out = silence;
    blocker.process (out.data(), 4096);
    expectSilent ("DC blocker");

    // The LFO restarts its cycle: a sine reads phase 0 again.
    vesklib::LFO<float> lfo;
    lfo.prepare (44100.0);
    lfo.setFrequency (3.0f);

    for (int n = 0; n < 1000; ++n)
        lfo.process (0);

    lfo.reset();
    // Wave 0 at phase 0 reads 0.5.
    EXPECT_EQ (lfo.process (0), 0.5f);
}

TEST (FrameLifecycle, PrepareTakesTheRateForProcessing)
{
    // The same settings at two rates: the filter's coefficient, the delay in samples and the
    // LFO's increment follow the rate given to prepare.
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        vesklib::StateVariableFilter<float> filter;
        filter.prepare (rate);
        float x = 0.0f;
        const float cutoff = 1000.0f;
        filter.process (&x, &cutoff, 1, 0.0f, 0);
        // The filter's g should follow tan(π × 1000 / rate) within 1e-6, so it changes with the
        // prepared rate.
        EXPECT_NEAR (filter.getCoefficients().g, std::tan (juce::MathConstants<double>::pi * 1000.0 / rate), 1.0e-6);

        vesklib::DelayLine<float> line;
        line.prepare (rate);
        float y = 0.0f;
        const float ms = 10.0f, zero = 0.0f;
        line.process (&y, &ms, &zero, &zero, 1);
        // 10 ms becomes rate × 0.001 × 10 samples, with the rate first rounded to float: 441 at
        // 44100, 960 at 96000.
        EXPECT_EQ (line.getRequestedDelay(), (float) ((double) (float) rate * 0.001 * 10.0));

        vesklib::LFO<float> lfo;
        lfo.prepare (rate);
        lfo.setFrequency (5.0f);
        // The increment is the float period times the frequency.
        EXPECT_EQ (lfo.getIncrement(), (float) (1.0 / rate) * 5.0f);
    }
}
