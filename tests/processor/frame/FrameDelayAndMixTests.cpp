/*
 * Checks the stages after the effects by driving an Engine from the test support: the fastCos
 * polynomial behind the dry/wet gains, the ramped output gain, the delay lines' echo timing,
 * feedback, glide and synced folding, and the DC blockers' coefficient and response. Most tests
 * set parameters and run silence so ramps and glides settle. They then feed an impulse or silence
 * and compare the output or the per-sample control buffers with values worked out from the same
 * formulas. The delay tests read each line's smoother and requested delay directly to check the
 * glide between blocks.
 */
#include <gtest/gtest.h>

#include "tests/support/FrameTestSupport.h"

#include <cmath>
#include <vector>

// After the effects: the feedback delay and the DC blocker, the output gain and the dry/wet mix.

using namespace frametest;

//==============================================================================
// Mixing arithmetic

TEST (EngineMix, FastCosIsTheEqualPowerPolynomial)
{
    // fastCos is exact at 0 but leaves a small positive residue at a quarter turn, so even a fully
    // wet mix lets 5 x 2^-20 of the dry signal through; at an eighth turn it sits above the true
    // cosine.
    EXPECT_EQ (fastCos (0.0f), 1.0f);
    EXPECT_EQ (fastCos ((float) halfPi), 5.0f * std::ldexp (1.0f, -20));
    EXPECT_GT (fastCos ((float) (halfPi * 0.5)), std::cos ((float) (halfPi * 0.5)));

    // Sweeping the mix weight w from 0 to 1 in 1001 steps, the squared wet and dry gains must sum
    // to 1 within -0.0003 and +0.002, so the crossfade keeps its power nearly constant at every
    // point.
    for (int i = 0; i <= 1000; ++i)
    {
        const double w = i / 1000.0;
        const float a = fastCos ((float) ((1.0 - w) * halfPi));
        const float b = fastCos ((float) (w * halfPi));
        const double power = (double) a * a + (double) b * b;
        ASSERT_GE (power, 1.0 - 0.0003) << w;
        ASSERT_LE (power, 1.0 + 0.002) << w;
    }
}

TEST (EngineMix, DryWetGainsFollowThePolynomialCosine)
{
    // The wet signal does not depend on the dry/wet mix, so three engines with
    // only that setting apart see the same wet signal. After the impulse the
    // dry side is silent and the output is the wet signal times its gain.
    struct Case
    {
        float percent;
        float wetGain, dryGain;
    };

    // Each case pairs a mix percentage with the wet and dry gains expected from fastCos; 50% gives
    // both sides the eighth-turn value, and at either end the far side keeps the quarter-turn
    // residue.
    const Case cases[] = {
        { 100.0f, 1.0f, fastCos ((float) halfPi) },
        { 50.0f, fastCos ((float) (0.5 * halfPi)), fastCos ((float) (0.5 * halfPi)) },
        { 0.0f, fastCos ((float) halfPi), 1.0f },
    };

    juce::AudioBuffer<float> input (2, 512);
    input.clear();
    // The impulse differs between channels, 1 on the left and -0.5 on the right, so the dry term
    // is checked with two different values.
    input.setSample (0, 100, 1.0f);
    input.setSample (1, 100, -0.5f);

    std::vector<juce::AudioBuffer<float>> outputs;

    for (const auto& c : cases)
    {
        Engine e;
        e.set ("Dry_Wet", c.percent);
        e.set ("Delay_Mix", 50.0f);
        e.set ("Delay_Time", 1.0f);
        e.set ("Delay_Feedback", 60.0f);
        // A long stretch of silence lets the mix ramp and the delay glide settle, so the control
        // buffer is constant over the measured block.
        e.runSilence (8192);

        outputs.push_back (e.run (input, 512));

        // The per-sample dry/wet control holds the percentage as a fraction, e.g. 50 becomes 0.5
        // on every one of the 512 samples.
        const float* w = e.control (&InternalAudioBuffers::dryWetControl);

        for (int n = 0; n < 512; ++n)
            ASSERT_EQ (w[n], c.percent * 0.01f);
    }

    const auto& wet = outputs[0]; // fully wet: wet + residue x dry

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].percent);

        for (int ch = 0; ch < 2; ++ch)
        {
            // From sample 101 the dry input is zero, so each case's output must equal its wet gain
            // times the fully wet output exactly; this relies on the wet path being identical
            // across the three engines.
            for (int n = 101; n < 512; ++n)
                ASSERT_EQ (outputs[i].getSample (ch, n), cases[i].wetGain * wet.getSample (ch, n)) << n;

            const float dry = input.getSample (ch, 100);
            // At the impulse the fully wet output also carries the residue times the dry sample;
            // removing it leaves the pure wet signal, which is rescaled and added to the dry gain
            // times the dry sample.
            const float wetAtImpulse = wet.getSample (ch, 100) - fastCos ((float) halfPi) * dry;
            EXPECT_NEAR (outputs[i].getSample (ch, 100), cases[i].wetGain * wetAtImpulse + cases[i].dryGain * dry,
                         1.0e-6f);
        }
    }

    // Requires echoes still sounding at sample 300, so the comparisons after the impulse cannot
    // pass on silence alone.
    EXPECT_GT (std::abs (wet.getSample (0, 300)), 1.0e-4f);
}

TEST (EngineMix, OutputGainRampsToTheDecibelTarget)
{
    struct Case
    {
        float decibels;
        float gain;
    };

    // Targets follow 10^(dB/20), except that -100 dB is expected to give a gain of exactly 0
    // rather than 10^-5.
    const Case cases[] = {
        { -70.0f, std::pow (10.0f, -70.0f * 0.05f) }, // 10^-3.5
        { 0.0f, 1.0f },
        { 6.0f, std::pow (10.0f, 6.0f * 0.05f) },
        { -100.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        Engine e;
        e.runSilence (512);

        const float start = e->outputParameters.gain.getCurrentValue();
        // A fresh engine sits at unity gain, which is the starting point of every ramp below.
        ASSERT_EQ (start, 1.0f);

        e.set ("Output_Amplitude", c.decibels);

        std::vector<float> ramp;

        // Six blocks of 512 collect 3072 samples of the gain control, more than the whole ramp.
        for (int block = 0; block < 6; ++block)
        {
            e.runSilence (512);
            const float* g = e.control (&InternalAudioBuffers::outputGainControl);
            ramp.insert (ramp.end(), g, g + 512);
        }

        EXPECT_EQ (e->outputParameters.gain.getTargetValue(), c.gain);

        // With a target of 1 the ramp is flat, so the halfway and not-yet-there checks apply only
        // to the other cases.
        if (c.gain != 1.0f)
        {
            // The ramp is still short of its target here, reaches it exactly one sample later at
            // 2645, and is halfway at 1322, so it moves linearly over 2646 samples.
            EXPECT_NE (ramp[2644], c.gain);
            EXPECT_NEAR (ramp[1322], 0.5f * (start + c.gain), 1.0e-4f);
        }

        EXPECT_EQ (ramp[2645], c.gain);
        EXPECT_EQ (ramp.back(), c.gain);
    }
}

//==============================================================================
// Delay line and DC blocker in the frame

namespace
{
// A fully wet engine with the delay mixed half and half: effects mix 0.
Engine& makeEchoEngine (Engine& e, float timeMs, float feedbackPercent, float cutoff = 18000.0f)
{
    // Configures the caller's engine in place, fully wet with the delay at half mix, so the output
    // holds the direct sound and its echoes; returning it allows chaining.
    e.set ("Dry_Wet", 100.0f);
    e.set ("Delay_Mix", 50.0f);
    e.set ("Delay_Time", timeMs);
    e.set ("Delay_Feedback", feedbackPercent);
    e.set ("Buffer_Filter_Cutoff", cutoff);
    e.runSilence (44100 * 2); // the delay glide and the mix ramp settle on silence
    return e;
}

// Returns the index of the largest magnitude in [from, to), keeping the earliest on ties; an empty
// range returns from without reading data.
int peakIndex (const float* data, int from, int to)
{
    int best = from;

    for (int n = from; n < to; ++n)
        if (std::abs (data[n]) > std::abs (data[best]))
            best = n;

    return best;
}
} // namespace

TEST (EngineDelay, EchoArrivesOneSampleShortOfTheDelay)
{
    struct Case
    {
        float ms;
        int samples;
    };

    // Short delays: the glide settles within a small fraction of a sample.
    const Case cases[] = { { 10.0f, 441 }, { 20.0f, 882 }, { 30.0f, 1323 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        Engine e;
        makeEchoEngine (e, c.ms, 0.0f);

        juce::AudioBuffer<float> input (2, c.samples + 2048);
        input.clear();
        input.setSample (0, 10, 1.0f);
        const auto output = e.run (input, 512);

        const float* in = output.getReadPointer (0);
        // The impulse at sample 10 is the loudest sample in the first 200; the echo is the loudest
        // sample after that.
        const int direct = peakIndex (in, 0, 200);
        const int echo = peakIndex (in, 200, output.getNumSamples());
        // 10 ms at 44.1 kHz requests 441 samples, yet the echo peak lands 440 samples after the
        // direct one.
        EXPECT_EQ (echo - direct, c.samples - 1);
        EXPECT_EQ (e->delayLines[0].getRequestedDelay(), (float) c.samples);
    }
}

TEST (EngineDelay, FeedbackSetsTheEchoDecay)
{
    // At 50 kHz, 20 ms is exactly the glide's starting point of 1000 samples, so
    // every pass reads whole samples and each echo is the previous one times f.
    for (float feedback : { 0.0f, 50.0f, 100.0f })
    {
        SCOPED_TRACE (feedback);
        Engine e (50000.0);
        makeEchoEngine (e, 20.0f, feedback);
        // The glide must sit exactly on 1000 so each pass reads whole samples and the echo ratios
        // are exact.
        ASSERT_EQ (e->delayLines[0].getSmoother().current, 1000.0f);

        juce::AudioBuffer<float> input (2, 1000 * 4 + 200);
        input.clear();
        input.setSample (0, 10, 1.0f);
        const auto output = e.run (input, 512);
        const float* out = output.getReadPointer (0);

        float peaks[3] {};

        // Each window spans 100 samples either side of where echo k should land, 1000 x (k + 1)
        // samples after the impulse at 10.
        for (int k = 0; k < 3; ++k)
            peaks[k] = std::abs (out[peakIndex (out, 10 + 1000 * (k + 1) - 100, 10 + 1000 * (k + 1) + 100)]);

        ASSERT_GT (peaks[0], 0.1f);

        if (feedback == 0.0f)
        {
            EXPECT_LT (peaks[1], 0.01f * peaks[0]);
        }
        else
        {
            const float f = feedback * 0.01f;
            // Each echo divided by the one before equals the feedback fraction, e.g. 50% gives 0.5
            // within 0.005.
            EXPECT_NEAR (peaks[1] / peaks[0], f, 0.005f);
            EXPECT_NEAR (peaks[2] / peaks[1], f, 0.005f);
        }
    }
}

TEST (EngineDelay, TimeChangeGlidesOverTheRamp)
{
    Engine e;
    makeEchoEngine (e, 100.0f, 0.0f);
    const float start = e->delayLines[0].getSmoother().current;
    // 100 ms at 44.1 kHz is 4410 samples once the glide has settled.
    EXPECT_NEAR (start, 4410.0f, 1.0f);

    e.set ("Delay_Time", 500.0f);
    e.runSilence (2646, 441);

    const float current = e->delayLines[0].getSmoother().current;
    // share is the fraction of the distance from the settled value to the new 22050-sample target
    // covered so far.
    const float share = (current - start) / (22050.0f - start);
    // The smoother moves 1/2646 of the remaining distance each sample, so after 2646 samples it
    // has covered 1 - (1 - 1/2646)^2646, close to 1 - 1/e, about 0.632.
    EXPECT_NEAR (share, 1.0f - std::pow (1.0f - 1.0f / 2646.0f, 2646.0f), 1.0e-3f);
    EXPECT_NEAR (share, 0.632f, 0.01f);
}

TEST (EngineDelay, FirstBlockGlidesFromAThousandSamples)
{
    Engine e;
    e.set ("Delay_Time", 10.0f);

    juce::AudioBuffer<float> one (2, 1);
    one.clear();
    e.process (one);

    // The smoother starts at 1000 samples and takes one 1/2646 step toward 441 during the single
    // processed sample.
    EXPECT_EQ (e->delayLines[0].getSmoother().current, 1000.0f + (441.0f - 1000.0f) / 2646.0f);
}

TEST (EngineDelay, SyncedTimesLongerThanTheMemoryFoldByOctaves)
{
    struct Case
    {
        double tempo;
        int index;
        float expectedSamples;
    };

    // Synced times longer than the delay memory halve until they fit: 4000 ms at 60 bpm is 176400
    // samples, halved twice to 44100; tempo 0 is taken as 1 bpm, giving 10584000 samples, and
    // 10584000 / 256 = 41343.75.
    const Case cases[] = {
        { 120.0, 3, 44100.0f },    // 2000 ms: 88200 folded once
        { 60.0, 3, 44100.0f },     // 4000 ms: folded twice
        { 0.0, 3, 41343.75f },     // 240000 ms at 1 bpm: 10584000 folded eight times
        { 120.0, 5, 44100.0f },    // 1/2: 1000 ms, no folding
        { 120.0, 10, 7350.0f },    // 1/8D
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " bpm, index " + juce::String (c.index));
        Engine e;
        e.playHead.tempo = c.tempo;
        e.set ("Delay_Sync", 1.0f);
        e.set ("Delay_Synced_Time", (float) c.index);
        e.runSilence (512);

        for (const auto& line : e->delayLines)
        {
            EXPECT_EQ (line.getRequestedDelay(), c.expectedSamples);
            // The requested delay must also fit in the line's memory with at least one sample to
            // spare.
            EXPECT_LE (line.getRequestedDelay(), (float) line.getMemory().size() - 1.0f);
        }
    }
}

TEST (EngineDelay, DCBlockerResponseAndCoefficient)
{
    Engine e;
    e.runSilence (64);

    // Every channel's blocker is prepared with the pole r = 1 - 126/44100.
    for (const auto& dc : e->dcFilters)
        EXPECT_EQ (dc.getCoefficient(), (float) (1.0 - 126.0 / 44100.0));

    vesklib::DCFilter<float> dc;
    dc.prepare (44100.0);
    const float r = (float) (1.0 - 126.0 / 44100.0);
    const float c = 0.25f;

    // For a constant input the blocker passes the first sample unchanged and then decays by r each
    // sample, c, r x c, r x r x c, so a steady offset dies away.
    EXPECT_EQ (dc.processSample (c), c);
    EXPECT_EQ (dc.processSample (c), r * c);
    EXPECT_EQ (dc.processSample (c), r * (r * c));
}
