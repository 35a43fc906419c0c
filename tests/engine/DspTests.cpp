/*
 * Tests the engine's sound processors: Stutter's buffer repeat, the state-variable filter, the
 * grain cloud, the delay line and the DC filter. Each test drives an object through process or
 * processSample with built signals (impulses, ramps, sines, noise) and checks outputs or exposed
 * state against exact values, a double-precision model, or tone levels measured with a Goertzel
 * loop. Grain cloud tests also edit grains through getGrain and setGrain to reach states such as
 * waiting regions near the write head, and compare the block path with the per-sample step bit for
 * bit. The helpers at the top are shared by all sections.
 */
#include <gtest/gtest.h>

#include "engine/DCFilter.h"
#include "engine/DelayLine.h"
#include "engine/FastCos.h"
#include "engine/GrainCloud.h"
#include "engine/StateVariableFilter.h"
#include "engine/Stutter.h"
#include "tests/engine/BitExact.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586;

// Runs a Stutter over an input with constant controls.
std::vector<float> runStutter (Stutter& stutter, const std::vector<float>& input,
                               float size, float repeats, float speed)
{
    std::vector<float> out (input.size());
    // One processSample call per input sample, so state carries from sample to sample and across
    // calls on the same object.
    for (size_t n = 0; n < input.size(); ++n)
        out[n] = stutter.processSample (input[n], size, repeats, speed);
    return out;
}

// Zeros with a single 1 at position; position must be less than length.
std::vector<float> impulseAt (size_t length, size_t position)
{
    std::vector<float> v (length, 0.0f);
    v[position] = 1.0f;
    return v;
}

std::vector<size_t> nonZeroPositions (const std::vector<float>& v)
{
    std::vector<size_t> positions;
    // Uses an exact != 0 test, so any tiny leftover counts as a hit; the timing test therefore
    // also proves that no sample leaks elsewhere.
    for (size_t n = 0; n < v.size(); ++n)
        if (v[n] != 0.0f)
            positions.push_back (n);
    return positions;
}

// Power of one frequency in a signal (Goertzel).
double toneLevel (const std::vector<float>& x, double frequency, double sampleRate)
{
    // w is the tone's angle per sample, and c = 2 cos w is the Goertzel feedback coefficient.
    const double w = twoPi * frequency / sampleRate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (float v : x)
    {
        // Second-order resonator at w: s = x + c·s1 − s2.
        const double s = v + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // s1² + s2² − c·s1·s2 is the squared magnitude of the bin. Dividing its root by the length
    // makes the level independent of length; a pure tone of amplitude A over many cycles gives
    // about A / 2.
    return std::sqrt (s1 * s1 + s2 * s2 - c * s1 * s2) / (double) x.size();
}

std::vector<float> sine (size_t length, double frequency, double sampleRate, float amplitude)
{
    std::vector<float> v (length);
    // The phase is computed fresh from n in double precision, so long signals do not drift.
    for (size_t n = 0; n < length; ++n)
        v[n] = amplitude * (float) std::sin (twoPi * frequency * (double) n / sampleRate);
    return v;
}

// Largest absolute value from index from to the end, or 0 if from is past the end. A NaN sample is
// skipped, because std::max keeps peak when the comparison with NaN is false.
float peakOf (const std::vector<float>& v, size_t from)
{
    float peak = 0.0f;
    for (size_t n = from; n < v.size(); ++n)
        peak = std::max (peak, std::abs (v[n]));
    return peak;
}
} // namespace

//==============================================================================
// Buffer repeat

TEST (DspStutter, RepeatsOneAtSpeedOneGivesTheInputBack)
{
    Stutter stutter;
    stutter.setMaxSize (88200);
    stutter.prepare (44100.0);

    juce::Random random (7);
    std::vector<float> input (5000);
    for (auto& v : input)
        v = random.nextFloat() * 2.0f - 1.0f;

    // With one repeat at speed 1, each slice is heard while it is recorded, so the output must
    // equal the input exactly, even at a fractional size of 123.7.
    const auto out = runStutter (stutter, input, 123.7f, 1.0f, 1.0f);
    EXPECT_EQ (out, input);
}

TEST (DspStutter, ImpulseRepeatTimingAtSpeedOneAndMinusOne)
{
    struct Case { const char* name; float speed; std::vector<size_t> expected; };
    // Slice 10 samples, repeats 4, impulse at sample 3 of the first slice.
    const Case cases[] = {
        { "forward", 1.0f, { 3, 13, 23, 33 } },
        // Backwards: the read index at sample n is (-n) mod 10, and the impulse
        // sits at index 3, recorded at sample 3.
        { "backward", -1.0f, { 7, 17, 27, 37 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stutter stutter;
        stutter.setMaxSize (88200);
        stutter.prepare (44100.0);

        // Forty samples cover exactly the four 10-sample repeats of the first slice, so no later
        // slice appears in the output.
        const auto out = runStutter (stutter, impulseAt (40, 3), 10.0f, 4.0f, c.speed);
        // Nothing but the listed samples may be non-zero, and each must be exactly 1, so integer
        // speeds read without interpolation.
        EXPECT_EQ (nonZeroPositions (out), c.expected);
        for (auto n : c.expected)
            EXPECT_EQ (out[n], 1.0f);
    }
}

TEST (DspStutter, NextSliceIsRecordedAfterTheRepeats)
{
    Stutter stutter;
    stutter.setMaxSize (88200);
    stutter.prepare (44100.0);

    std::vector<float> input (80);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = (float) (n + 1);

    // With input n + 1, each output names the sample it came from. Samples 0..39 hear the first
    // slice (1..10) four times, 40..49 pass the live input while the second slice is recorded, and
    // 50..79 repeat that slice, values 41..50.
    const auto out = runStutter (stutter, input, 10.0f, 4.0f, 1.0f);

    for (size_t n = 0; n < 40; ++n)
        EXPECT_EQ (out[n], (float) (n % 10 + 1)) << n;   // first slice heard four times
    for (size_t n = 40; n < 50; ++n)
        EXPECT_EQ (out[n], input[n]) << n;              // next slice while it is recorded
    for (size_t n = 50; n < 80; ++n)
        EXPECT_EQ (out[n], (float) (n % 10 + 41)) << n;
}

TEST (DspStutter, HalfSpeedHearsEachSampleTwiceAndWrapsToTheSliceStart)
{
    Stutter stutter;
    stutter.setMaxSize (88200);
    stutter.prepare (44100.0);

    // An earlier, longer slice leaves a sample just past the later slice's end. At speed 0
    // the read position stays at the slice start; the cycle ends with everything at rest.
    runStutter (stutter, std::vector<float> (20, 100.0f), 20.0f, 1.0f, 0.0f);
    // One 20-sample cycle with one repeat brings the counter, write and read positions back to 0,
    // with recording due again.
    ASSERT_EQ (stutter.getCounter(), 0);
    ASSERT_EQ (stutter.getWritePosition(), 0);
    ASSERT_EQ (stutter.getReadPosition(), 0.0f);
    ASSERT_FALSE (stutter.isHolding());
    // Index 8 still holds 100 from the longer slice. The 8-sample slice written next covers only
    // 0..7, so interpolation past index 7 must wrap to index 0 and never read this stale value.
    ASSERT_EQ (stutter.getSlice().getSample (0, 8), 100.0f);

    std::vector<float> input (32);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = (float) (n + 1);

    const auto out = runStutter (stutter, input, 8.0f, 4.0f, 0.5f);

    // While holding (samples 8..31) the slice holds 1..8 and the read index is n / 2 mod 8.
    for (size_t n = 8; n < 32; ++n)
    {
        const float r = std::fmod ((float) n * 0.5f, 8.0f);
        const int i0 = (int) r;
        const float a = (float) (i0 + 1);
        const float b = i0 == 7 ? 1.0f : (float) (i0 + 2);
        // Linear interpolation between index i0 and the next index, where the next after 7 is 0
        // (value 1). For example, n = 9 gives r = 4.5, a = 5, b = 6 and so 5.5.
        EXPECT_EQ (out[n], a + (r - (float) i0) * (b - a)) << n;
    }

    EXPECT_EQ (out[15], 4.5f);   // index 7.5: halfway from the last sample (8) to the first (1)
    // n = 16 gives r = 8 mod 8 = 0, value 1; n = 17 gives r = 0.5, value 1.5.
    EXPECT_EQ (out[16], 1.0f);
    EXPECT_EQ (out[17], 1.5f);
}

TEST (DspStutter, SliceLengthChangesDuringRecording)
{
    Stutter stutter;
    stutter.setMaxSize (88200);
    stutter.prepare (44100.0);

    // Growing: recording simply continues up to the new length.
    for (int n = 0; n < 3; ++n)
        stutter.processSample (1.0f, 5.0f, 2.0f, 1.0f);
    // Three samples are recorded at size 5, then six at size 10: nine written in all, still short
    // of the new length 10, so recording goes on.
    for (int n = 3; n < 9; ++n)
        stutter.processSample ((float) n, 10.0f, 2.0f, 1.0f);
    EXPECT_FALSE (stutter.isHolding());
    EXPECT_EQ (stutter.getWritePosition(), 9);
    EXPECT_EQ (stutter.getReadPosition(), 9.0f);   // at speed 1 the read position runs with the writes

    // Shrinking to or below the write position: that sample is still written
    // at the old position, then the slice is held.
    stutter.processSample (42.0f, 4.0f, 8.0f, 1.0f);
    EXPECT_EQ (stutter.getSlice().getSample (0, 9), 42.0f);
    // The write position restarts at 0, ready for the next recording.
    EXPECT_EQ (stutter.getWritePosition(), 0);
    EXPECT_TRUE (stutter.isHolding());

    // The read position, 9 and so beyond the new length, comes down one length per sample.
    EXPECT_EQ (stutter.getReadPosition(), 6.0f);
    // At speed 1 each step adds 1 and then takes off one length of 4: 9 + 1 − 4 = 6, then 6 + 1 −
    // 4 = 3. A modulo would have given 2 at once.
    stutter.processSample (0.0f, 4.0f, 8.0f, 1.0f);
    EXPECT_EQ (stutter.getReadPosition(), 3.0f);
}

TEST (DspStutter, TinySlicesKeepTwoSamplesAndStayInsideTheMemory)
{
    for (float sizeControl : { 0.0f, 0.4f, 1.0f, 1.9f })
    {
        for (float speed : { -2.0f, -1.0f, 0.5f, 2.0f })
        {
            SCOPED_TRACE (testing::Message() << "size " << sizeControl << " speed " << speed);
            Stutter stutter;
            stutter.setMaxSize (88200);
            stutter.prepare (1000.0);   // 1 ms is one sample here

            for (int n = 0; n < 200; ++n)
            {
                // The input cycles through 0, 1 and 2, so the output stays in [0, 2] only if the
                // reads stay within recorded samples.
                const float y = stutter.processSample ((float) (n % 3), sizeControl, 3.0f, speed);
                // At 1 kHz, sizes 0 to 1.9 ms are below two samples, so the slice size is held at
                // 2.
                ASSERT_EQ (stutter.getSliceSize(), 2);
                ASSERT_TRUE (std::isfinite (y));
                // The read position may range from one slice length below 0 up to, but not
                // including, one length past the slice's end.
                ASSERT_GE (stutter.getReadPosition(), -2.0f);
                ASSERT_LT (stutter.getReadPosition(), 4.0f);
                ASSERT_GE (y, 0.0f);
                ASSERT_LE (y, 2.0f);
            }
        }
    }
}

TEST (DspStutter, CapacityFollowsTheSampleRate)
{
    struct Step { double rate; int expectedMaxSize; };
    // Each rate's capacity is twice the rate in samples. 44100 appears twice in a row, so
    // preparing again at the same rate must still clear the state.
    const Step steps[] = { { 48000.0, 96000 }, { 96000.0, 192000 }, { 44100.0, 88200 },
                           { 44100.0, 88200 }, { 22050.0, 44100 }, { 48000.0, 96000 } };

    Stutter stutter;
    stutter.setMaxSize (88200);
    // setMaxSize alone sizes the slice buffer, before any prepare.
    EXPECT_EQ (stutter.getSlice().getNumSamples(), 88200);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.rate);
        // A sample is processed first, so prepare has recorded state to clear.
        stutter.processSample (0.5f, 100.0f, 4.0f, 1.0f);
        stutter.prepare (step.rate);

        EXPECT_EQ (stutter.getMaxSize(), step.expectedMaxSize);
        EXPECT_EQ (stutter.getSlice().getNumSamples(), step.expectedMaxSize);
        EXPECT_EQ (stutter.getSampleRate(), step.rate);
        EXPECT_EQ (stutter.getCounter(), 0);
        EXPECT_EQ (stutter.getWritePosition(), 0);
        EXPECT_EQ (stutter.getReadPosition(), 0.0f);
        // getEnd is the largest value in the buffer. With only 0.5 ever written, 0 means the
        // buffer was cleared.
        EXPECT_EQ (stutter.getSlice().findMinMax (0, 0, stutter.getMaxSize()).getEnd(), 0.0f);

        // One second (the longest slice) still fits twice.
        EXPECT_GE (stutter.getMaxSize(), (int) (2.0 * step.rate) - 1);
    }
}

TEST (DspStutter, PreparationKeepsHolding)
{
    Stutter stutter;
    stutter.setMaxSize (88200);
    stutter.prepare (44100.0);
    // Fifteen samples of a 10-sample slice with four repeats: recording ended at sample 10, so the
    // object is holding.
    runStutter (stutter, std::vector<float> (15, 1.0f), 10.0f, 4.0f, 1.0f);
    ASSERT_TRUE (stutter.isHolding());

    // prepare clears the slice and resets the counter but keeps the holding flag. The silent slice
    // therefore plays all four repeats, 40 samples, before recording resumes at sample 40.
    stutter.prepare (48000.0);
    EXPECT_TRUE (stutter.isHolding());

    // The silent slice plays until the cycle ends, then recording resumes.
    const auto out = runStutter (stutter, std::vector<float> (50, 1.0f), 10.0f, 4.0f, 1.0f);
    for (size_t n = 0; n < 40; ++n)
        EXPECT_EQ (out[n], 0.0f) << n;
    for (size_t n = 40; n < 50; ++n)
        EXPECT_EQ (out[n], 1.0f) << n;
}

//==============================================================================
// State-variable filter

namespace
{
// The same recurrence in double precision throughout.
struct DoubleModel
{
    // The two integrator states, both zero like a freshly prepared filter.
    double s1 = 0.0, s2 = 0.0;

    double process (double x, double fc, double resonance, double sampleRate, int mode)
    {
        // Resonance 0..1 maps quadratically to q from 0.5 to 10. r = 1 / (2q) is the damping: 1 at
        // resonance 0 and 0.05 at resonance 1.
        const double q = resonance * resonance * 9.5 + 0.5;
        const double r = 1.0 / (2.0 * q);
        // g is the prewarped integrator gain tan(π·fc / fs), and h solves the implicit loop for
        // the high-pass output.
        const double g = std::tan (juce::MathConstants<double>::pi * fc / sampleRate);
        const double h = 1.0 / (g * g + 2.0 * r * g + 1.0);
        const double hp = (x - (g + 2.0 * r) * s1 - s2) * h;
        // The band-pass state passes through tanh with a drive of 1.018; the float filter's
        // saturate is checked separately against tanh.
        const double bp = std::tanh ((s1 + g * hp) * 1.018);
        const double lp = s2 + g * bp;
        s1 = g * hp + bp;
        s2 = g * bp + lp;
        // Modes: 0 low-pass, 1 high-pass, 2 band-pass, 3 half high-pass plus half low-pass, the
        // notch.
        switch (mode)
        {
            case 1: return hp;
            case 2: return bp;
            case 3: return 0.5 * hp + 0.5 * lp;
            default: return lp;
        }
    }
};
} // namespace

TEST (DspFilter, EveryTapFollowsTheDoublePrecisionRecurrence)
{
    const double sampleRate = 48000.0;
    juce::Random random (3);
    std::vector<float> input (4000), cutoff (4000);
    for (size_t n = 0; n < input.size(); ++n)
    {
        input[n] = (random.nextFloat() * 2.0f - 1.0f) * 0.8f;
        // Cutoff sweeps from 200 to 8200 Hz with a 1500-sample period, so the coefficients change
        // every sample.
        cutoff[n] = 200.0f + 8000.0f * (float) (0.5 + 0.5 * std::sin (twoPi * (double) n / 1500.0));
    }

    for (int mode = 0; mode < 4; ++mode)
    {
        for (float resonance : { 0.0f, 0.3f, 0.7f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << " resonance " << resonance);
            vesklib::StateVariableFilter<float> filter;
            filter.prepare (sampleRate);
            DoubleModel model;

            auto data = input;
            // One call covers the whole block with a per-sample cutoff; resonance and mode stay
            // fixed for the call.
            filter.process (data.data(), cutoff.data(), (int) data.size(), resonance, mode);

            double worst = 0.0;
            for (size_t n = 0; n < data.size(); ++n)
            {
                const double expected = model.process (input[n], cutoff[n], resonance, sampleRate, mode);
                worst = std::max (worst, std::abs ((double) data[n] - expected));
            }
            // The float filter may stray from the double model by less than 2e-4 over 4000
            // samples, in every mode and resonance.
            EXPECT_LT (worst, 2.0e-4);
        }
    }
}

TEST (DspFilter, CoefficientsAtKeySettings)
{
    vesklib::StateVariableFilter<float> filter;
    filter.prepare (44100.0);
    float x = 0.0f;
    const float cutoff = 1000.0f;

    // A single silent sample at 1 kHz, just so the filter computes and exposes its coefficients.
    filter.process (&x, &cutoff, 1, 0.0f, 0);
    const double g = std::tan (juce::MathConstants<double>::pi * 1000.0 / 44100.0);
    EXPECT_EQ (filter.getCoefficients().damping, 1.0f);
    EXPECT_NEAR (filter.getCoefficients().g, g, 1.0e-7);
    // About 0.0714 at 1 kHz and 44.1 kHz.
    EXPECT_GT (filter.getCoefficients().g, 0.07f);
    // At resonance 0, r = 1, so h = 1 / (g² + 2g + 1) = 1 / (1 + g)².
    EXPECT_NEAR (filter.getCoefficients().h, 1.0 / ((1.0 + g) * (1.0 + g)), 1.0e-7);
    // g + 2r with r = 1.
    EXPECT_NEAR (filter.getCoefficients().gPlusTwoR, g + 2.0, 1.0e-6);
    EXPECT_EQ (x, 0.0f);   // silence right after preparation

    filter.process (&x, &cutoff, 1, 1.0f, 0);
    // Full resonance: damping 0.05, which is q = 10.
    EXPECT_EQ (filter.getCoefficients().damping, 0.05f);
}

TEST (DspFilter, SaturationIsTheCorrectlyRoundedTanh)
{
    using Filter = vesklib::StateVariableFilter<float>;

    // Across the small-argument series, the exponential form and the clipped tails.
    for (int i = -200000; i <= 200000; ++i)
    {
        // i × 6e-5 spans −12..12 in 400001 steps.
        const float x = (float) i * 6.0e-5f;
        // The reference is tanh in long double, rounded once to float, so saturate must match to
        // the last bit.
        ASSERT_EQ (Filter::saturate (x), (float) std::tanh ((long double) x)) << x;
    }

    // Mantissas 1, 1.37 and 1.999 times 2^e for e from −60 to 4, from tiny arguments up to about
    // 32, with odd symmetry checked at each one.
    for (int e = -60; e <= 4; ++e)
        for (const float m : { 1.0f, 1.37f, 1.999f })
        {
            const float x = std::ldexp (m, e);
            ASSERT_EQ (Filter::saturate (x), (float) std::tanh ((long double) x)) << x;
            ASSERT_EQ (Filter::saturate (-x), -Filter::saturate (x)) << x;
        }

    EXPECT_EQ (Filter::saturate (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (Filter::saturate (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (Filter::saturate (std::numeric_limits<float>::quiet_NaN())));
}

TEST (DspFilter, EachModePassesAndStopsWhereItShould)
{
    const double sampleRate = 44100.0;
    const size_t length = 44100;
    std::vector<float> cutoff (length, 1000.0f);

    // Steady-state gain of a 0.05 sine, cutoff 1 kHz, resonance 0.5 (Q 2.875).
    struct Case { const char* name; int mode; double frequency; double minGain; double maxGain; };
    // At resonance 0.5, the band-pass and resonant low-pass peaks must reach at least Q = 2.875.
    // Mode 3 averages high-pass and low-pass, so far from the cutoff one passes near 1 and the
    // other near 0, giving about 0.5.
    const Case cases[] = {
        { "LPF passes lows",        0, 100.0,   0.95, 1.05 },
        { "LPF stops highs",        0, 10000.0, 0.0,  0.02 },
        { "HPF stops lows",         1, 100.0,   0.0,  0.02 },
        { "HPF passes highs",       1, 10000.0, 0.95, 1.05 },
        { "BPF peaks at cutoff",    2, 1000.0,  2.875, 4.5 },
        { "BPF stops lows",         2, 100.0,   0.0,  0.12 },
        { "BPF stops highs",        2, 10000.0, 0.0,  0.12 },
        { "notch halves lows",      3, 100.0,   0.47, 0.53 },
        { "notch dips at cutoff",   3, 1000.0,  0.0,  0.15 },
        { "notch halves highs",     3, 10000.0, 0.47, 0.53 },
        { "LPF resonant peak",      0, 1000.0,  2.875, 4.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vesklib::StateVariableFilter<float> filter;
        filter.prepare (sampleRate);
        auto data = sine (length, c.frequency, sampleRate, 0.05f);
        filter.process (data.data(), cutoff.data(), (int) length, 0.5f, c.mode);

        // The peak is taken over the second half only, after the transient, and divided by the
        // input amplitude to give the gain.
        const double gain = peakOf (data, length / 2) / 0.05;
        EXPECT_GE (gain, c.minGain);
        EXPECT_LE (gain, c.maxGain);
    }
}

TEST (DspFilter, CutoffIsLimitedBelowHalfTheSampleRate)
{
    // At 22.05 kHz the top of the cutoff range lies past Nyquist.
    const double sampleRate = 22050.0;
    const size_t length = 22050;
    juce::Random random (11);
    std::vector<float> noise (length);
    for (auto& v : noise)
        v = random.nextFloat() * 2.0f - 1.0f;

    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE (mode);
        vesklib::StateVariableFilter<float> limited, reference;
        limited.prepare (sampleRate);
        reference.prepare (sampleRate);

        auto a = noise;
        auto b = noise;
        // At 22.05 kHz, 18 kHz lies past the 11025 Hz Nyquist, nyquist is exactly Nyquist, and
        // huge is far beyond it.
        std::vector<float> high (length, 18000.0f), nyquist (length, 11025.0f), huge (length, 1.0e6f);
        limited.process (a.data(), high.data(), (int) length, 1.0f, mode);
        reference.process (b.data(), huge.data(), (int) length, 1.0f, mode);

        for (float v : a)
            ASSERT_TRUE (std::isfinite (v));
        // 18 kHz and 1 MHz give identical output, so both are clamped to the same limit.
        EXPECT_EQ (a, b);
        EXPECT_TRUE (std::isfinite (limited.getState1()) && std::isfinite (limited.getState2()));
        // The limit makes g = tan(0.45π), which is a cutoff of 0.45·fs = 9922.5 Hz here.
        EXPECT_NEAR (limited.getCoefficients().g, std::tan (0.45 * juce::MathConstants<double>::pi), 1.0e-4);

        auto c = noise;
        vesklib::StateVariableFilter<float> atNyquist;
        atNyquist.prepare (sampleRate);
        atNyquist.process (c.data(), nyquist.data(), (int) length, 1.0f, mode);
        // Exactly Nyquist is clamped to the same limit.
        EXPECT_EQ (c, b);
    }

    // No limit takes effect at 44.1 kHz: 18 kHz keeps its own coefficient.
    vesklib::StateVariableFilter<float> filter;
    filter.prepare (44100.0);
    float x = 0.0f;
    const float cutoff = 18000.0f;
    // At 44.1 kHz the limit is 0.45 × 44100 = 19845 Hz, above 18 kHz, so g stays unclamped.
    filter.process (&x, &cutoff, 1, 0.0f, 0);
    EXPECT_NEAR (filter.getCoefficients().g, std::tan (juce::MathConstants<double>::pi * 18000.0 / 44100.0), 1.0e-5);
}

TEST (DspFilter, ResonanceCharacter)
{
    // Full resonance at a low cutoff keeps ringing after an impulse, bounded by
    // the band-pass saturation; no resonance dies away.
    const double sampleRate = 44100.0;
    const size_t length = 10 * 44100;
    std::vector<float> cutoff (length, 1000.0f);

    for (float resonance : { 0.0f, 1.0f })
    {
        vesklib::StateVariableFilter<float> filter;
        filter.prepare (sampleRate);
        auto data = impulseAt (length, 0);
        // Mode 2 is the band-pass, whose state goes through the saturation.
        filter.process (data.data(), cutoff.data(), (int) length, resonance, 2);

        // The last 4410 samples, the final tenth of a second of ten.
        const float tail = peakOf (data, length - 4410);
        if (resonance > 0.5f)
        {
            EXPECT_GT (tail, 0.05f);
            EXPECT_LT (tail, 1.0f);
        }
        else
        {
            EXPECT_LT (tail, 1.0e-20f);
        }
    }
}

TEST (DspFilter, LoudBandPassStaysInsideUnitRangeAndModeChangeKeepsStates)
{
    const double sampleRate = 44100.0;
    const size_t length = 4410;
    std::vector<float> cutoff (length, 500.0f);
    // An amplitude of 50 at the cutoff would drive a linear resonator far past 1; the tanh on the
    // band-pass keeps every output below 1.
    auto data = sine (length, 500.0, sampleRate, 50.0f);

    vesklib::StateVariableFilter<float> filter;
    filter.prepare (sampleRate);
    filter.process (data.data(), cutoff.data(), (int) length, 1.0f, 2);
    for (float v : data)
        ASSERT_LT (std::abs (v), 1.0f);

    // Switching the tap leaves the running states alone.
    const float s1 = filter.getState1(), s2 = filter.getState2();
    // The copy duplicates both states. Processing one sample in each with a different mode then
    // shows that the mode only picks the output tap.
    vesklib::StateVariableFilter<float> copy = filter;
    float a = 0.25f, b = 0.25f;
    filter.process (&a, cutoff.data(), 1, 1.0f, 3);
    copy.process (&b, cutoff.data(), 1, 1.0f, 0);
    EXPECT_EQ (filter.getState1(), copy.getState1());
    EXPECT_EQ (filter.getState2(), copy.getState2());
    // Non-zero states make the equality above meaningful.
    EXPECT_NE (s1, 0.0f);
    EXPECT_NE (s2, 0.0f);

    filter.reset();
    EXPECT_EQ (filter.getState1(), 0.0f);
    EXPECT_EQ (filter.getState2(), 0.0f);
}

//==============================================================================
// Grain cloud

namespace
{
void clearPending (GrainCloud& cloud)
{
    // Clears the flag on all maxGrains grains, not just the active ones, so a later
    // setBlockSettings can be seen to set it only when it regenerates.
    for (int i = 0; i < GrainCloud::maxGrains; ++i)
    {
        auto grain = cloud.getGrain (i);
        grain.pending = false;
        cloud.setGrain (i, grain);
    }
}
} // namespace

TEST (DspGrainCloud, HannTableValues)
{
    const auto& table = GrainCloud::hannTable;
    GrainCloud cloud;
    EXPECT_EQ (table[0], 0.0f);
    EXPECT_EQ (table[2047], 0.0f);
    // The table is symmetric about 1023.5: entry i equals entry 2047 − i.
    for (int i = 0; i < 1024; ++i)
        EXPECT_EQ (table[(size_t) i], table[(size_t) (2047 - i)]) << i;
    EXPECT_GT (table[1023], 0.9999f);
    EXPECT_EQ (table[1023], table[1024]);
    // The Hann formula over 2047 intervals, computed in double and rounded to float.
    EXPECT_EQ (table[512], 0.5f * (1.0f - (float) std::cos (2.0 * juce::MathConstants<double>::pi * 512 / 2047)));
}

TEST (DspGrainCloud, BuildingCloudsWhileOthersRunKeepsTheTable)
{
    GrainCloud running;
    running.prepare (44100.0);
    running.setBlockSettings (16, 1323.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    // A copy of the whole table, compared after the other thread has finished.
    const auto before = GrainCloud::hannTable;

    // Eight clouds are constructed on another thread while this cloud processes, and the table
    // must keep its values.
    std::thread builder ([]
    {
        for (int i = 0; i < 8; ++i)
            GrainCloud other;
    });
    // Checked after the join: a failed assertion returning here would destroy a joinable thread.
    int firstNonFinite = -1;
    // Records the index of the first non-finite sample and stops there.
    for (int n = 0; n < 20000 && firstNonFinite < 0; ++n)
        if (! std::isfinite (running.processSample (0.1f, 1.0f)))
            firstNonFinite = n;
    builder.join();

    ASSERT_EQ (firstNonFinite, -1) << "a sample that is not finite";

    EXPECT_EQ (GrainCloud::hannTable, before);
}

TEST (DspGrainCloud, FirstBlockRegeneratesWithFixedSettings)
{
    GrainCloud cloud;
    cloud.prepare (44100.0);
    // Eight grains before any settings are given.
    EXPECT_EQ (cloud.getNumGrains(), 8);

    cloud.setBlockSettings (16, 1323.0f, 1.0f, 0.0f, 0.0f, 0.0f);   // 30 ms, no jitter
    EXPECT_EQ (cloud.getNumGrains(), 16);
    EXPECT_EQ (cloud.getWindowShape(), 2);
    EXPECT_EQ (cloud.getGain(), 1.0f);
    EXPECT_FALSE (cloud.isFrozen());

    // The highest start that leaves room for 1323 samples plus one inside the 176400-sample
    // history: 176400 − 1323 − 1 = 175076.
    const int maxStart = (int) (176400.0f - 1323.0f - 1.0f);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_TRUE (cloud.getGrain (i).pending);
        EXPECT_EQ (cloud.getGrain (i).nextLength, 1323);
        EXPECT_EQ (std::abs (cloud.getGrain (i).speedOffset), 0.0f);
        EXPECT_EQ (cloud.getGrain (i).amplitude, 1.0f);
        EXPECT_GE (cloud.getGrain (i).nextStart, 0);
        EXPECT_LE (cloud.getGrain (i).nextStart, maxStart);
    }

    // The first sample takes every waiting region at once and is silent.
    EXPECT_EQ (cloud.processSample (1.0f, 1.0f), 0.0f);
    // After that first sample every grain has swapped: start is the drawn nextStart, and the
    // length and its reciprocal are set.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FALSE (cloud.getGrain (i).pending);
        EXPECT_EQ (cloud.getGrain (i).start, cloud.getGrain (i).nextStart);
        EXPECT_EQ (cloud.getGrain (i).length, 1323);
        EXPECT_EQ (cloud.getGrain (i).inverseLength, 1.0f / 1323.0f);
    }
    EXPECT_FALSE (cloud.isRetriggerPending());
}

TEST (DspGrainCloud, JitterRanges)
{
    GrainCloud cloud;
    cloud.prepare (44100.0);
    // Full jitter on size, speed and amplitude, with 22050-sample grains.
    cloud.setBlockSettings (16, 22050.0f, 1.0f, 1.0f, 1.0f, 1.0f);

    for (int i = 0; i < 16; ++i)
    {
        // Size jitter shortens grains, but never below 441 samples.
        EXPECT_GE (cloud.getGrain (i).nextLength, 441);
        EXPECT_LE (cloud.getGrain (i).nextLength, 22050);
        // At full speed jitter the offset stays within ±0.5; amplitude stays in 0..1.
        EXPECT_LE (std::abs (cloud.getGrain (i).speedOffset), 0.5f);
        EXPECT_GE (cloud.getGrain (i).amplitude, 0.0f);
        EXPECT_LE (cloud.getGrain (i).amplitude, 1.0f);
    }

    // Below 441 samples jitter lengthens grains towards 441.
    cloud.setBlockSettings (16, 300.0f, 1.0f, 1.0f, 0.0f, 0.0f);
    // With size 300, below 441, the jittered length lies between 300 and 441.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_GE (cloud.getGrain (i).nextLength, 300);
        EXPECT_LE (cloud.getGrain (i).nextLength, 441);
    }

    // The draws follow the generator: the same seed gives the same regions.
    GrainCloud a, b;
    a.setBlockSettings (16, 5000.0f, 1.0f, 0.5f, 0.5f, 0.5f);
    b.setBlockSettings (16, 5000.0f, 1.0f, 0.5f, 0.5f, 0.5f);
    juce::Random ra (42), rb (42);
    // regenerate draws from the generator it is given, so equal seeds give equal regions.
    a.regenerate (ra);
    b.regenerate (rb);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (a.getGrain (i).nextStart, b.getGrain (i).nextStart);
        EXPECT_EQ (a.getGrain (i).nextLength, b.getGrain (i).nextLength);
        EXPECT_EQ (a.getGrain (i).speedOffset, b.getGrain (i).speedOffset);
        EXPECT_EQ (a.getGrain (i).amplitude, b.getGrain (i).amplitude);
    }
}

TEST (DspGrainCloud, RegenerationDrawsWhatTheGeneratorGives)
{
    // Each grain draws its start, its length, a sign, its offset and its amplitude from the
    // generator, in that order; afterwards the generator stands where those draws left it.
    for (int count : { 0, 1, 16, 64 })
    {
        for (juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) -7, (juce::int64) 0x7fffffffffffffffLL, (juce::int64) 123456789 })
        {
            SCOPED_TRACE (testing::Message() << count << " grains, seed " << seed);
            GrainCloud cloud;
            cloud.prepare (48000.0);
            // A count of 0 checks that an empty cloud draws nothing: the generators must still
            // agree afterwards.
            cloud.setBlockSettings (count, 7777.0f, 1.0f, 0.6f, 0.8f, 0.9f);

            juce::Random drawn (seed), expected (seed);
            cloud.regenerate (drawn);

            // History size minus grain size minus one, computed in float and then truncated.
            const int maxStart = (int) ((float) cloud.getHistorySize() - 7777.0f - 1.0f);
            // How far size jitter can shorten a grain: the size minus the 441 floor, here 7336.
            const int span = (int) (7777.0f - 441.0f);

            for (int i = 0; i < count; ++i)
            {
                const auto grain = cloud.getGrain (i);
                EXPECT_EQ (grain.nextStart, (int) (expected.nextFloat() * (float) maxStart));
                // For example u = 0.5 gives 7777 − 0.5 × 0.6 × 7336 = 5576.2, which truncates to
                // 5576.
                EXPECT_EQ (grain.nextLength, (int) (7777.0f - expected.nextFloat() * 0.6f * (float) span));
                const bool positive = expected.nextBool();
                // The sign is drawn first; the offset is then scaled by speedJitter × 0.5, at most
                // 0.4 here.
                const float offset = expected.nextFloat() * 0.8f * 0.5f;
                EXPECT_EQ (grain.speedOffset, positive ? offset : -offset);
                // Amplitude jitter lowers the amplitude from 1, down to 0.1 here.
                EXPECT_EQ (grain.amplitude, 1.0f - expected.nextFloat() * 0.9f);
                EXPECT_TRUE (grain.pending);
            }

            // One more draw from each generator proves regenerate took exactly five draws per
            // grain and nothing else.
            EXPECT_EQ (drawn.nextInt64(), expected.nextInt64());
        }
    }
}

TEST (DspGrainCloud, SeededRegenerationsRepeatAcrossBlocks)
{
    // Two clouds seeded alike draw the same regions, offsets and amplitudes, regeneration after
    // regeneration, so that a whole run repeats.
    GrainCloud a, b;
    // Seeds the cloud's own generator, which setBlockSettings draws from when it regenerates.
    a.seedRegenerations (9);
    b.seedRegenerations (9);

    // Three different sizes, so each setBlockSettings regenerates.
    for (float size : { 5000.0f, 7000.0f, 900.0f })
    {
        a.setBlockSettings (16, size, 1.0f, 0.5f, 0.5f, 0.5f);
        b.setBlockSettings (16, size, 1.0f, 0.5f, 0.5f, 0.5f);

        for (int i = 0; i < 16; ++i)
        {
            EXPECT_EQ (a.getGrain (i).nextStart, b.getGrain (i).nextStart);
            EXPECT_EQ (a.getGrain (i).nextLength, b.getGrain (i).nextLength);
            EXPECT_EQ (a.getGrain (i).speedOffset, b.getGrain (i).speedOffset);
            EXPECT_EQ (a.getGrain (i).amplitude, b.getGrain (i).amplitude);
        }
    }

    // Each regeneration continues the sequence rather than starting it again.
    GrainCloud c;
    c.seedRegenerations (9);
    c.setBlockSettings (16, 5000.0f, 1.0f, 0.5f, 0.5f, 0.5f);
    const int firstStart = c.getGrain (0).nextStart;
    // Only amplitude jitter changes, which regenerates, and grain 0's start differs because the
    // generator has moved on.
    c.setBlockSettings (16, 5000.0f, 1.0f, 0.5f, 0.5f, 0.6f);
    EXPECT_NE (c.getGrain (0).nextStart, firstStart);
}

TEST (DspGrainCloud, RegenerationRules)
{
    struct Case { const char* name; int count; float size; float speed; float sizeJ; float speedJ; float ampJ; bool regenerates; };
    // Changing speed alone does not regenerate, but the speed is still applied, as getSpeed shows.
    const Case cases[] = {
        { "nothing changes",    16, 1323.0f, 1.0f, 0.2f, 0.2f, 0.2f, false },
        { "speed only",         16, 1323.0f, 1.7f, 0.2f, 0.2f, 0.2f, false },
        { "grain size",         16, 1324.0f, 1.0f, 0.2f, 0.2f, 0.2f, true },
        { "grain count",        12, 1323.0f, 1.0f, 0.2f, 0.2f, 0.2f, true },
        { "size jitter",        16, 1323.0f, 1.0f, 0.3f, 0.2f, 0.2f, true },
        { "speed jitter",       16, 1323.0f, 1.0f, 0.2f, 0.3f, 0.2f, true },
        { "amplitude jitter",   16, 1323.0f, 1.0f, 0.2f, 0.2f, 0.3f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GrainCloud cloud;
        cloud.prepare (44100.0);
        cloud.setBlockSettings (16, 1323.0f, 1.0f, 0.2f, 0.2f, 0.2f);
        // Ten samples first, so the initial regions have been taken.
        for (int n = 0; n < 10; ++n)
            cloud.processSample (0.0f, 1.0f);
        clearPending (cloud);

        cloud.setBlockSettings (c.count, c.size, c.speed, c.sizeJ, c.speedJ, c.ampJ);
        // pending comes back only if the new settings regenerate.
        EXPECT_EQ (cloud.getGrain (0).pending, c.regenerates);
        EXPECT_EQ (cloud.getSpeed(), c.speed);
    }
}

TEST (DspGrainCloud, WaitingRegionIsTakenAtTheWrapWhenItFits)
{
    // One grain loops 1000..1999 and stands ten samples before its end; a
    // region waits. N is the history size.
    const int N = 176400;

    struct Case
    {
        const char* name;
        bool retrigger;
        int nextStart, nextLength;
        int swapAt;   // sample (1-based) at which the grain leaves its region
        bool taken;
    };

    // Region N − 501 of length 500 ends at N − 1 and is taken; N − 500 would end exactly at N and
    // is dropped, like N − 100, which runs past. A region is taken only if nextStart + nextLength
    // ≤ N − 1.
    const Case cases[] = {
        { "waits for the wrap",           false, 5000,    500, 10, true },
        { "retrigger takes it at once",   true,  5000,    500, 1,  true },
        { "ends one sample inside",       false, N - 501, 500, 10, true },
        { "ends at the history's end",    false, N - 500, 500, 10, false },
        { "runs past the history's end",  false, N - 100, 500, 10, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GrainCloud cloud;
        cloud.prepare (44100.0);
        cloud.setBlockSettings (1, 1000.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        // The first sample takes the initial region, so neither a retrigger nor the initial
        // pending state is left.
        cloud.processSample (0.0f, 1.0f);
        ASSERT_EQ (cloud.getHistorySize(), N);
        ASSERT_FALSE (cloud.isRetriggerPending());

        auto grain = cloud.getGrain (0);
        grain.start = 1000;
        grain.length = 1000;
        grain.inverseLength = 1.0f / 1000.0f;
        // Ten samples before the region's end at 2000, so at speed 1 the wrap comes on the tenth
        // sample.
        grain.position = 1990.0f;
        grain.pending = true;
        grain.nextStart = c.nextStart;
        grain.nextLength = c.nextLength;
        cloud.setGrain (0, grain);

        // A retrigger makes the waiting region be taken on the very next sample.
        if (c.retrigger)
            cloud.retrigger();

        for (int n = 1; n <= 20; ++n)
        {
            cloud.processSample (0.0f, 1.0f);
            SCOPED_TRACE (n);

            if (n < c.swapAt)
            {
                ASSERT_TRUE (cloud.getGrain (0).pending);
                ASSERT_EQ (cloud.getGrain (0).start, 1000);
                ASSERT_EQ (cloud.getGrain (0).length, 1000);
                // At speed 1 the position advances by one per sample.
                ASSERT_EQ (cloud.getGrain (0).position, 1990.0f + (float) n);
                continue;
            }

            ASSERT_FALSE (cloud.getGrain (0).pending);
            const int steps = n - c.swapAt;   // samples since the swap

            if (c.taken)
            {
                ASSERT_EQ (cloud.getGrain (0).start, c.nextStart);
                ASSERT_EQ (cloud.getGrain (0).length, c.nextLength);
                ASSERT_EQ (cloud.getGrain (0).inverseLength, 1.0f / (float) c.nextLength);
                // The grain stands at nextStart on the swap sample itself, then moves one per
                // sample.
                ASSERT_EQ (cloud.getGrain (0).position, (float) (c.nextStart + steps));
            }
            else
            {
                // Dropped: the grain goes on looping its old region from the start.
                ASSERT_EQ (cloud.getGrain (0).start, 1000);
                ASSERT_EQ (cloud.getGrain (0).length, 1000);
                ASSERT_EQ (cloud.getGrain (0).inverseLength, 1.0f / 1000.0f);
                // pending is cleared in this case too, even though the region was dropped.
                ASSERT_EQ (cloud.getGrain (0).position, (float) (1000 + steps));
            }
        }
    }
}

TEST (DspGrainCloud, RegeneratedGrainsKeepTheirRegionsUntilTheyWrap)
{
    GrainCloud cloud;
    cloud.prepare (44100.0);
    cloud.setBlockSettings (16, 1323.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    // One hundred samples, so the initial regions have been taken.
    for (int n = 0; n < 100; ++n)
        cloud.processSample (0.25f, 1.0f);

    // Spread the grains over their regions so that each wraps at another sample.
    for (int i = 0; i < 16; ++i)
    {
        auto grain = cloud.getGrain (i);
        // Offsets of 0, 80, ..., 1200 into the 1323-sample region, so each grain wraps at a
        // different sample and all of them wrap within 1400.
        grain.position = (float) (grain.start + 80 * i);
        cloud.setGrain (i, grain);
    }

    // A new grain size: every grain gets a waiting region of 1500 samples.
    cloud.setBlockSettings (16, 1500.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE (cloud.getGrain (i).pending);
        ASSERT_EQ (cloud.getGrain (i).nextLength, 1500);
        // The current length stays 1323 until the wrap.
        ASSERT_EQ (cloud.getGrain (i).length, 1323);
    }

    int swaps = 0;
    for (int n = 0; n < 1400; ++n)
    {
        float before[16];
        int startsBefore[16], lengthsBefore[16];
        bool wasPending[16];

        for (int i = 0; i < 16; ++i)
        {
            const auto grain = cloud.getGrain (i);
            before[i] = grain.position;
            startsBefore[i] = grain.start;
            lengthsBefore[i] = grain.length;
            wasPending[i] = grain.pending;
        }

        cloud.processSample (0.25f, 1.0f);

        for (int i = 0; i < 16; ++i)
        {
            SCOPED_TRACE (testing::Message() << "sample " << n << " grain " << i);

            // A grain that has already swapped keeps its new region for the rest of the run.
            if (! wasPending[i])
            {
                ASSERT_EQ (cloud.getGrain (i).start, startsBefore[i]);
                ASSERT_EQ (cloud.getGrain (i).length, lengthsBefore[i]);
                continue;
            }

            // The wrap is predicted from the state before the step: one more sample reaches or
            // passes the region's end.
            if (before[i] + 1.0f >= (float) (startsBefore[i] + lengthsBefore[i]))
            {
                // The wrap: the waiting region takes over, from its start.
                ASSERT_FALSE (cloud.getGrain (i).pending);
                ASSERT_EQ (cloud.getGrain (i).start, cloud.getGrain (i).nextStart);
                ASSERT_EQ (cloud.getGrain (i).length, 1500);
                ASSERT_EQ (cloud.getGrain (i).position, (float) cloud.getGrain (i).nextStart);
                ++swaps;
            }
            else
            {
                ASSERT_TRUE (cloud.getGrain (i).pending);
                ASSERT_EQ (cloud.getGrain (i).start, startsBefore[i]);
                ASSERT_EQ (cloud.getGrain (i).length, 1323);
                ASSERT_EQ (cloud.getGrain (i).position, before[i] + 1.0f);
            }
        }
    }

    // Each of the 16 grains swaps exactly once.
    EXPECT_EQ (swaps, 16);
}

TEST (DspGrainCloud, SteadySettingsKeepTheRegions)
{
    GrainCloud cloud;
    cloud.prepare (44100.0);
    cloud.setBlockSettings (16, 441.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    cloud.processSample (0.0f, 1.0f);

    int starts[16];
    for (int i = 0; i < 16; ++i)
        starts[i] = cloud.getGrain (i).start;

    for (int block = 0; block < 20; ++block)
    {
        // The same settings are given every block, so nothing regenerates and the starts never
        // change over 20 × 512 samples.
        cloud.setBlockSettings (16, 441.0f, 1.0f, 0.0f, 0.0f, 0.0f);
        for (int n = 0; n < 512; ++n)
            cloud.processSample (0.0f, 1.0f);
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (cloud.getGrain (i).start, starts[i]);
}

TEST (DspGrainCloud, RegionsAreSilentBeforeTheyAreRecorded)
{
    GrainCloud cloud;
    cloud.prepare (44100.0);
    cloud.setBlockSettings (1, 1000.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    auto grain = cloud.getGrain (0);
    // The region at 5000 lies well ahead of the write position, which starts at 0, so the grain
    // plays history that has not been written yet.
    grain.nextStart = 5000;
    cloud.setGrain (0, grain);

    std::vector<float> out (8000);
    for (auto& v : out)
        v = cloud.processSample (1.0f, 1.0f);

    // The first 5000 outputs must be exactly 0. Later, with input 1, the output is just the
    // window: k = 250 indexes the table at (int) (0.25 × 2047) = 511.
    for (size_t n = 0; n < 5000; ++n)
        ASSERT_EQ (out[n], 0.0f) << n;

    // Once recorded, the grain loops the region under its Hann window.
    EXPECT_GT (peakOf (out, 6001), 0.99f);
    // The window at sample 6001 + k sits at k / 1000 of the region.
    for (int k : { 0, 250, 500, 750 })
        EXPECT_EQ (out[(size_t) (6001 + k)], GrainCloud::hannTable[(size_t) (int) ((float) k * (1.0f / 1000.0f) * 2047.0f)]) << k;
}

TEST (DspGrainCloud, SpeedMovesTheSinePeak)
{
    const double sampleRate = 44100.0;
    const double frequency = 1000.0;

    struct Case { float speed; double expectedFrequency; };
    const Case cases[] = { { 2.0f, 2000.0 }, { 0.5f, 500.0 }, { 1.0f, 1000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.speed);
        GrainCloud cloud;
        cloud.prepare (sampleRate);
        // 22050-sample grains with no jitter, each playing half a second of the sine.
        cloud.setBlockSettings (16, 22050.0f, c.speed, 0.0f, 0.0f, 0.0f);

        // Record the sine over the whole history, then keep it in place.
        for (int n = 0; n < cloud.getHistorySize(); ++n)
            cloud.processSample ((float) std::sin (twoPi * frequency * n / sampleRate), c.speed);
        // A whole history of samples brings the write position back to 0.
        ASSERT_EQ (cloud.getWritePosition(), 0);
        // After freezing only zeros go in, yet the tone must remain, so the stored sine is kept.
        cloud.setFreeze (true);

        std::vector<float> out (44100);
        for (auto& v : out)
            v = cloud.processSample (0.0f, c.speed);

        const double atExpected = toneLevel (out, c.expectedFrequency, sampleRate);
        for (double other : { 500.0, 1000.0, 2000.0 })
        {
            if (other == c.expectedFrequency)
                continue;
            // The expected tone must be more than 20 times the level of each other tested tone.
            EXPECT_GT (atExpected, 20.0 * toneLevel (out, other, sampleRate)) << other;
        }
    }
}

TEST (DspGrainCloud, PreparationAtANewRateRescales)
{
    GrainCloud cloud;
    cloud.prepare (44100.0);
    cloud.setBlockSettings (16, 1323.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    for (int n = 0; n < 3000; ++n)
        cloud.processSample (0.5f, 1.0f);

    cloud.prepare (48000.0);
    // 176400 × 48000 / 44100 = 192000, plus 1, truncated: 192001.
    EXPECT_EQ (cloud.getHistorySize(), (int) (176400.0f * (float) (48000.0 / 44100.0) + 1.0f));
    EXPECT_EQ (cloud.getHistorySize(), 192001);
    EXPECT_EQ (cloud.getHistory().getNumSamples(), 192001);
    EXPECT_EQ (cloud.getWritePosition(), 0);
    // A min-max range of zero width means every history sample now holds one value; before, 3000
    // samples held 0.5 and the rest 0.
    EXPECT_EQ (cloud.getHistory().findMinMax (0, 0, cloud.getHistorySize()).getLength(), 0.0f);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (cloud.getGrain (i).start, 0);
        EXPECT_EQ (cloud.getGrain (i).nextStart, 0);
        // Active grains' lengths rescale the same way: about 1440, plus 1, truncated.
        EXPECT_EQ (cloud.getGrain (i).length, (int) (1323.0f * (float) (48000.0 / 44100.0) + 1.0f));
    }
    for (int i = 16; i < GrainCloud::maxGrains; ++i)
        EXPECT_EQ (cloud.getGrain (i).length, 2);

    // The next block at 48 kHz has another size in samples and regenerates.
    clearPending (cloud);
    // 1440 samples differs from the earlier 1323, so the settings regenerate.
    cloud.setBlockSettings (16, 1440.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE (cloud.getGrain (0).pending);
    for (int n = 0; n < 48000; ++n)
        ASSERT_TRUE (std::isfinite (cloud.processSample (0.5f, 1.0f)));
}

// The block path must give exactly what the per-sample step gives: the same
// output bits and the same state after every block.
namespace
{
struct CloudPairRun
{
    float minSpeed, maxSpeed;   // per-sample speed controls
    double sampleRate;
    unsigned seed;
};

using bitexact::bitsOf;
using bitexact::expectSameSamples;

void expectSameState (const GrainCloud& a, const GrainCloud& b)
{
    ASSERT_EQ (a.getWritePosition(), b.getWritePosition());
    ASSERT_EQ (a.isRetriggerPending(), b.isRetriggerPending());
    ASSERT_EQ (bitsOf (a.getSpeed()), bitsOf (b.getSpeed()));

    // Every grain up to maxGrains is compared, active or not, with floats compared by their bits.
    for (int i = 0; i < GrainCloud::maxGrains; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_EQ (bitsOf (a.getGrain (i).position), bitsOf (b.getGrain (i).position));
        ASSERT_EQ (a.getGrain (i).start, b.getGrain (i).start);
        ASSERT_EQ (a.getGrain (i).length, b.getGrain (i).length);
        ASSERT_EQ (bitsOf (a.getGrain (i).inverseLength), bitsOf (b.getGrain (i).inverseLength));
        ASSERT_EQ (a.getGrain (i).pending, b.getGrain (i).pending);
    }
}

// Draws the same regions into both clouds from equally seeded generators.
void regenerateBoth (GrainCloud& a, GrainCloud& b, juce::int64 seed)
{
    juce::Random ra (seed), rb (seed);
    a.regenerate (ra);
    b.regenerate (rb);
}

// Moves some grains' regions (current and waiting) onto or just around the
// write position, where the block path has to see the values it replaced.
void placeNearWriteHead (GrainCloud& cloud, juce::Random& rng)
{
    const int size = cloud.getHistorySize();

    for (int i = 0; i < cloud.getNumGrains(); ++i)
    {
        // About one grain in three is moved.
        if (rng.nextInt (3) != 0)
            continue;

        auto grain = cloud.getGrain (i);
        // Lengths from 1 to the smaller of 3000 and half the history.
        const int length = 1 + rng.nextInt (juce::jmin (3000, size / 2));
        // The start falls in [W − length − 299, W + 300] around write position W, clamped so the
        // region fits with one sample to spare.
        const int start = juce::jlimit (0, size - length - 1, cloud.getWritePosition() - rng.nextInt (length + 600) + 300);
        grain.start = start;
        grain.length = length;
        grain.inverseLength = 1.0f / (float) length;
        // A fractional point somewhere inside the region.
        grain.position = (float) (start + rng.nextInt (length)) + rng.nextFloat();

        if (rng.nextBool())
        {
            // The waiting region starts from 200 before to 999 after the write position, with no
            // check that it fits, so some are dropped at the wrap.
            grain.nextStart = juce::jlimit (0, size - 1, cloud.getWritePosition() + rng.nextInt (1200) - 200);
            grain.nextLength = 1 + rng.nextInt (2000);
            grain.pending = true;
        }

        cloud.setGrain (i, grain);
    }
}
} // namespace

TEST (DspGrainCloud, BlockPathMatchesPerSampleStepBitForBit)
{
    const CloudPairRun runs[] = {
        { 0.5f, 2.0f, 44100.0, 1 },
        { 0.5f, 2.0f, 48000.0, 2 },
        { 0.5f, 2.0f, 96000.0, 3 },
        { 1.0f, 1.0f, 48000.0, 4 },
        // Down to standing still (full downward modulation): with a negative
        // offset a grain steps backwards.
        { 0.0f, 2.0f, 48000.0, 5 },
        { 0.0f, 0.5f, 22050.0, 6 },
        // Backward common speed, outside the engine's range: positions leave
        // their regions and fall back to 0.
        { -2.5f, 3.0f, 44100.0, 7 },
    };

    for (const auto& run : runs)
    {
        SCOPED_TRACE (testing::Message() << "speeds " << run.minSpeed << ".." << run.maxSpeed
                                         << ", rate " << run.sampleRate << ", seed " << run.seed);
        juce::Random rng ((juce::int64) run.seed);

        GrainCloud block, single;
        block.prepare (run.sampleRate);
        single.prepare (run.sampleRate);
        const int size = block.getHistorySize();

        std::vector<float> input (1100), output (1100), speed (1100);
        float currentSpeed = run.minSpeed;
        juce::int64 total = 0;

        // Runs until one and a half history lengths have passed, so the write position wraps at
        // least once.
        for (int blockIndex = 0; total < 3 * (juce::int64) size / 2; ++blockIndex)
        {
            SCOPED_TRACE (blockIndex);

            if (blockIndex == 0 || rng.nextInt (8) == 0)
            {
                // New settings: counts up to all 64 grains, sizes from one
                // sample to half the history, any jitters.
                const int count = rng.nextInt (4) == 0 ? rng.nextInt (GrainCloud::maxGrains + 1) : 16;
                // One time in four the grain size is near half the history; otherwise it is 1
                // sample to half a second.
                const float grainSize = rng.nextInt (4) == 0 ? (float) (size / 2) - (float) rng.nextInt (50)
                                                             : 1.0f + rng.nextFloat() * 0.5f * (float) run.sampleRate;
                const float sizeJitter = rng.nextFloat(), speedJitter = rng.nextFloat(), ampJitter = rng.nextFloat();
                // The common speed is 1; speeds vary per sample through the speed array.
                block.setBlockSettings (count, grainSize, 1.0f, sizeJitter, speedJitter, ampJitter);
                single.setBlockSettings (count, grainSize, 1.0f, sizeJitter, speedJitter, ampJitter);
                // Equal seeds give both clouds the same waiting regions.
                regenerateBoth (block, single, rng.nextInt64());
            }

            if (rng.nextInt (4) == 0)
            {
                juce::Random a (rng.nextInt64());
                // b copies a, so both clouds receive the same moves.
                juce::Random b = a;
                placeNearWriteHead (block, a);
                placeNearWriteHead (single, b);
            }

            if (rng.nextInt (10) == 0)
            {
                block.retrigger();
                single.retrigger();
            }

            // Block sizes 1..1100, short ones and chunk-sized ones often.
            const int choice = rng.nextInt (6);
            // One block in six is 1..5 samples, one in six is 255..257, the rest are 1..1100.
            const int length = choice == 0 ? 1 + rng.nextInt (5)
                             : choice == 1 ? 255 + rng.nextInt (3)
                                           : 1 + rng.nextInt (1100);

            for (int n = 0; n < length; ++n)
            {
                // Speed glides and sometimes jumps.
                if (rng.nextInt (200) == 0)
                    currentSpeed = run.minSpeed + rng.nextFloat() * (run.maxSpeed - run.minSpeed);
                else
                    currentSpeed = juce::jlimit (run.minSpeed, run.maxSpeed, currentSpeed + (rng.nextFloat() - 0.5f) * 0.01f);

                // Speed glides by up to ±0.005 per sample inside [minSpeed, maxSpeed] and jumps
                // about one sample in 200.
                speed[(size_t) n] = currentSpeed;
                input[(size_t) n] = rng.nextFloat() * 2.0f - 1.0f;
            }

            std::vector<float> expected ((size_t) length);
            // The reference runs first, because the in-place block below overwrites input.
            for (int n = 0; n < length; ++n)
                expected[(size_t) n] = single.processSample (input[(size_t) n], speed[(size_t) n]);

            // Every other block in place: input and output the same array.
            float* out = blockIndex % 2 == 0 ? input.data() : output.data();
            block.process (input.data(), out, speed.data(), length);

            // ASSERT_NO_FATAL_FAILURE is needed because an ASSERT inside a helper only leaves the
            // helper.
            ASSERT_NO_FATAL_FAILURE (expectSameSamples (out, expected.data(), (size_t) length));

            expectSameState (block, single);
            // The same reason applies after expectSameState: a broken run stops here instead of
            // failing block after block.
            if (HasFatalFailure())
                return;

            total += length;
        }

        // Finally the two histories must be byte for byte identical.
        EXPECT_EQ (std::memcmp (block.getHistory().getReadPointer (0), single.getHistory().getReadPointer (0),
                                sizeof (float) * (size_t) size), 0);
    }
}

TEST (DspGrainCloud, BlockPathMatchesPerSampleStepAroundTheWriteHead)
{
    // Two grains (the second a quarter sample behind) in hand-placed spots
    // where the block path has to see replaced values, reset a position or
    // cross the end of the history. W is the write position at the start.
    const int N = 176400;
    const int W = 100000;

    struct Case
    {
        const char* name;
        int writeAt, start, length;
        float position, speed, offset;
        int nextStart = -1, nextLength = 0;
    };

    // Speed 0 with offset −0.5 moves a grain back half a sample per sample, so from 51 it crosses
    // 0 within the 600 samples. In the last case the write head, starting at N − 100, passes the
    // end of the history.
    const Case cases[] = {
        { "far from the write head",               W, 20000, 1000, 20500.0f, 1.0f, 0.3f },
        { "partner just ahead of the write head",  W, W - 100, 1000, (float) W + 0.5f, 1.0f, 0.0f },
        { "overtakes the write head",              W, W - 100, 1000, (float) W - 50.0f, 2.0f, 0.5f },
        { "steps back into the written range",     W, W + 300, 1000, (float) W + 310.0f, 0.0f, -0.5f },
        { "steps back below zero",                 W, 50, 1000, 51.0f, 0.0f, -0.5f },
        { "takes a region at the write head",      W, 20000, 1000, 20999.0f, 1.0f, 0.0f, W + 10, 500 },
        { "runs over the end of the history",      N - 100, N - 700, 690, (float) N - 50.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GrainCloud block, single;

        for (auto* cloud : { &block, &single })
        {
            cloud->prepare (44100.0);
            cloud->setBlockSettings (2, 1000.0f, 1.0f, 0.0f, 0.0f, 0.0f);
            ASSERT_EQ (cloud->getHistorySize(), N);

            // Noise over the whole history, then on until the write position stands at writeAt.
            juce::Random noise (7);
            // The history is filled once, then the write position moves on to writeAt.
            for (int n = 0; n < N + c.writeAt; ++n)
                cloud->processSample (noise.nextFloat() * 2.0f - 1.0f, 1.0f);

            ASSERT_EQ (cloud->getWritePosition(), c.writeAt);
            ASSERT_FALSE (cloud->isRetriggerPending());

            for (int i = 0; i < 2; ++i)
            {
                GrainCloud::Grain grain;
                grain.start = c.start;
                grain.length = c.length;
                grain.inverseLength = 1.0f / (float) c.length;
                grain.position = c.position - 0.25f * (float) i;
                grain.speedOffset = c.offset;
                grain.amplitude = 1.0f;
                // A nextStart of −1 means no waiting region.
                grain.pending = c.nextStart >= 0;
                grain.nextStart = juce::jmax (0, c.nextStart);
                grain.nextLength = c.nextLength;
                cloud->setGrain (i, grain);
            }
        }

        // Blocks shorter than a chunk, so that the state is compared where
        // one chunk ends and the next begins.
        std::vector<float> input (200), output (200), expected (200), speed (200, c.speed);
        juce::Random noise (11);

        // Three 200-sample blocks, 600 samples in all.
        for (int blockIndex = 0; blockIndex < 3; ++blockIndex)
        {
            SCOPED_TRACE (blockIndex);

            for (auto& v : input)
                v = noise.nextFloat() * 2.0f - 1.0f;

            block.process (input.data(), output.data(), speed.data(), 200);

            for (size_t n = 0; n < 200; ++n)
                expected[n] = single.processSample (input[n], speed[n]);

            ASSERT_NO_FATAL_FAILURE (expectSameSamples (output, expected));

            expectSameState (block, single);
            if (HasFatalFailure())
                return;
        }
    }
}

//==============================================================================
// Delay line

namespace
{
vesklib::DelayLine<float> makeDelay (double sampleRate, float settledDelaySamples)
{
    vesklib::DelayLine<float> line;
    // 48510 = 44100 × 1.1, the size that prepare gives memory at a rate of 44.1 kHz.
    line.setMemorySize (48510);
    line.prepare (sampleRate);
    // Starts the glide's current value at settledDelaySamples.
    line.setCurrentDelay (settledDelaySamples);
    return line;
}

std::vector<float> runDelay (vesklib::DelayLine<float>& line, std::vector<float> data, float timeMs,
                             float feedback, float mix)
{
    const size_t n = data.size();
    // Every control stays constant over the block.
    std::vector<float> time (n, timeMs), fb (n, feedback), m (n, mix);
    line.process (data.data(), time.data(), fb.data(), m.data(), (int) n);
    return data;
}
} // namespace

TEST (DspDelayLine, EchoComesOneSampleShortOfTheDelayAndDecaysWithFeedback)
{
    // fastCos at π/2 leaves a small non-zero residue, which is what the dry path contributes at
    // full mix.
    const float residue = vesklib::fastCos ((float) (1.0 * 1.5707963267948966));

    for (float feedback : { 0.0f, 0.5f, 0.9f, 1.0f })
    {
        SCOPED_TRACE (feedback);
        auto line = makeDelay (44100.0, 441.0f);
        const auto out = runDelay (line, impulseAt (5000, 0), 10.0f, feedback, 1.0f);
        // At 44.1 kHz, 10 ms requests 441 samples.
        EXPECT_EQ (line.getRequestedDelay(), 441.0f);

        // Wet only: the input comes through at the cosine's residue, the first
        // echo at 440 samples, then one every 441 samples, each f times the last.
        std::vector<float> expected (out.size(), 0.0f);
        expected[0] = residue;
        float echo = 1.0f;
        for (size_t n = 440; n < out.size(); n += 441)
        {
            expected[n] = echo;
            echo *= feedback;
        }
        // Whole-vector equality: every sample, echoes and silence alike, must be exact.
        EXPECT_EQ (out, expected);
    }
}

TEST (DspDelayLine, MixGains)
{
    const float residue = vesklib::fastCos ((float) (1.0 * 1.5707963267948966));
    EXPECT_EQ (residue, 5.0f / 1048576.0f);

    auto line = makeDelay (44100.0, 441.0f);
    const auto dryOnly = runDelay (line, impulseAt (1000, 0), 10.0f, 0.0f, 0.0f);
    EXPECT_EQ (dryOnly[0], 1.0f);
    // With dry only, the echo at 440 still comes through at the residue.
    EXPECT_EQ (dryOnly[440], residue);

    auto half = makeDelay (44100.0, 441.0f);
    const auto both = runDelay (half, impulseAt (1000, 0), 10.0f, 0.0f, 0.5f);
    // At mix 0.5 both gains are fastCos(π/4).
    const float quarter = vesklib::fastCos ((float) (0.5 * 1.5707963267948966));
    EXPECT_EQ (both[0], quarter);
    EXPECT_EQ (both[440], quarter);
    // Twice quarter squared is about 1, equal power within 0.002.
    EXPECT_NEAR (2.0 * quarter * quarter, 1.0, 0.002);
}

TEST (DspDelayLine, LongDelaysFoldDownByOctaves)
{
    struct Case { const char* name; double rate; float timeMs; float expectedSamples; };
    // 240000 ms at 44.1 kHz is 10584000 samples; halved eight times, that is 41343.75.
    const Case cases[] = {
        { "1000 ms at 44.1 kHz, no folding", 44100.0, 1000.0f, 44100.0f },
        { "synced 2000 ms (120 bpm, one bar), folded once", 44100.0, 2000.0f, 44100.0f },
        { "synced 4000 ms (60 bpm, one bar), folded twice", 44100.0, 4000.0f, 44100.0f },
        { "one bar at 1 bpm, folded eight times", 44100.0, 240000.0f, 41343.75f },
        { "2000 ms at 96 kHz, folded once", 96000.0, 2000.0f, 96000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto line = makeDelay (c.rate, 0.0f);
        // A short run, just long enough to set the requested delay.
        runDelay (line, std::vector<float> (4, 0.0f), c.timeMs, 0.0f, 1.0f);
        EXPECT_EQ (line.getRequestedDelay(), c.expectedSamples);
        // Every folded delay fits the memory, at most its size minus one.
        EXPECT_LE (line.getRequestedDelay(), (float) (line.getMemory().size() - 1));
    }
}

TEST (DspDelayLine, DelayTimeGlides)
{
    auto line = makeDelay (44100.0, 4410.0f);   // settled at 100 ms
    // 0.06 × 44100 = 2646 samples.
    EXPECT_EQ (line.getRampLength(), 2646);
    EXPECT_TRUE (line.isSmoothing());

    runDelay (line, std::vector<float> (2646, 0.0f), 500.0f, 0.0f, 1.0f);
    // Each step covers 1 / 2646 of the remaining distance, so after 2646 steps 1 − (1 −
    // 1/2646)^2646, about 1 − 1/e ≈ 0.632, of the way is covered.
    const double expected = 22050.0 - (22050.0 - 4410.0) * std::pow (1.0 - 1.0 / 2646.0, 2646.0);
    EXPECT_NEAR (line.getSmoother().current, expected, 2.0);
    EXPECT_NEAR ((line.getSmoother().current - 4410.0) / (22050.0 - 4410.0), 0.632, 0.002);

    // From construction the glide starts at 1000 samples.
    vesklib::DelayLine<float> fresh;
    EXPECT_EQ (fresh.getSmoother().current, 1000.0f);
    EXPECT_EQ (fresh.getSmoother().step, 0.0f);
    EXPECT_FALSE (fresh.isSmoothing());
}

TEST (DspDelayLine, GlideStepsExactlyThroughAStandstillAndAfter)
{
    // In single precision the glide stops short of its target; each sample's step and position
    // must still be exactly what the glide's formula gives, through the standstill, a new time,
    // a new rate and a new target set by hand.
    auto line = makeDelay (44100.0, 4410.0f);
    float current = 4410.0f, step = 0.0f;
    int ramp = line.getRampLength();
    // The rate goes through float before the ms conversion, because the positions below are
    // compared exactly.
    double msToSamples = (double) 44100.0f * 0.001;

    struct Phase { float timeMs; int samples; double prepareAt; float settleAt; };
    const Phase phases[] = {
        { 1000.0f, 300000, 0.0, -1.0f },   // long enough to stand still
        { 999.0f, 20000, 0.0, -1.0f },
        { 999.0f, 200000, 48000.0, -1.0f }, // a new ramp at the standstill
        { 30.0f, 100000, 0.0, 1234.5f },    // a glide ended by hand
    };

    for (const auto& phase : phases)
    {
        SCOPED_TRACE (phase.timeMs);

        if (phase.prepareAt > 0.0)
        {
            line.prepare (phase.prepareAt);
            ramp = line.getRampLength();
            // A new rate changes both the ramp and the ms conversion.
            msToSamples = (double) (float) phase.prepareAt * 0.001;
        }

        if (phase.settleAt >= 0.0f)
        {
            line.setCurrentDelay (phase.settleAt);
            current = phase.settleAt;
            step = 0.0f;
        }

        const float d = (float) ((double) phase.timeMs * msToSamples);
        int standing = 0;

        for (int n = 0; n < phase.samples; ++n)
        {
            line.processSample (0.0f, phase.timeMs, 0.0f, 0.0f);
            // The model: step = (target − current) / ramp in float, then current += step.
            step = (d - current) / (float) ramp;
            // Counts samples whose step is too small to change current, where the glide stands
            // still.
            standing += current + step == current ? 1 : 0;
            current = current + step;
            ASSERT_EQ (line.getSmoother().current, current) << n;
            ASSERT_EQ (line.getSmoother().step, step) << n;
        }

        EXPECT_GT (standing, 1000);
        EXPECT_NE (current, d);
    }
}

TEST (DspDelayLine, PreparationResizesKeepsEchoesAndBringsTheWriteIndexInside)
{
    auto line = makeDelay (44100.0, 441.0f);
    runDelay (line, std::vector<float> (40000, 0.0f), 10.0f, 0.0f, 1.0f);
    // 40000 samples put the write index at 40000, inside the 48510 samples of memory.
    ASSERT_EQ (line.getWriteIndex(), 40000);
    runDelay (line, impulseAt (10, 0), 10.0f, 0.0f, 1.0f);
    // The impulse was written at index 40000.
    EXPECT_EQ (line.getMemory()[40000], 1.0f);

    line.prepare (48000.0);
    EXPECT_EQ (line.getMemory().size(), (size_t) (int) (48000.0f * 1.1f));
    // 0.06 × 48000 samples.
    EXPECT_EQ (line.getRampLength(), 2880);
    // prepare at 48 kHz grows the memory to 52800 and keeps both the write index and the content.
    EXPECT_EQ (line.getWriteIndex(), 40010);
    EXPECT_EQ (line.getMemory()[40000], 1.0f);   // the memory is not cleared

    line.prepare (22050.0);
    EXPECT_EQ (line.getMemory().size(), (size_t) (int) (22050.0f * 1.1f));
    // At 22.05 kHz the memory shrinks to 24255, below 40010, so the write index has to be brought
    // inside.
    EXPECT_GE (line.getWriteIndex(), 0);
    EXPECT_LT (line.getWriteIndex(), (int) line.getMemory().size());

    // Then 1000 ms with feedback 0.9 runs on the shrunk memory and must stay finite.
    const auto out = runDelay (line, std::vector<float> (30000, 0.25f), 1000.0f, 0.9f, 0.5f);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (DspDelayLine, MovesWithoutCopying)
{
    static_assert (! std::is_copy_constructible_v<vesklib::DelayLine<float>>);
    static_assert (! std::is_copy_assignable_v<vesklib::DelayLine<float>>);
    static_assert (std::is_nothrow_move_constructible_v<vesklib::DelayLine<float>>);

    std::vector<vesklib::DelayLine<float>> lines;
    std::vector<const void*> smoothers;
    for (int i = 0; i < 9; ++i)
    {
        // The vector reallocates as it grows, moving the lines.
        lines.emplace_back().setMemorySize (48510);
        lines.back().setCurrentDelay ((float) i);
        smoothers.push_back (&lines.back().getSmoother());
    }

    for (int i = 0; i < 9; ++i)
    {
        // The smoother keeps its address through the reallocations, so it does not live inside the
        // DelayLine object itself.
        ASSERT_EQ (&lines[(size_t) i].getSmoother(), smoothers[(size_t) i]);
        EXPECT_EQ (lines[(size_t) i].getSmoother().current, (float) i);
        EXPECT_EQ (lines[(size_t) i].getMemory().size(), 48510u);
    }
}

TEST (DspDelayLine, NonFiniteTimeDoesNotHang)
{
    auto line = makeDelay (44100.0, 441.0f);
    for (float t : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        // Processing must finish and stay finite for both an infinite and a NaN time.
        const auto out = runDelay (line, std::vector<float> (100, 0.5f), t, 0.5f, 0.5f);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v));
    }
}

//==============================================================================
// DC blocker

TEST (DspDCFilter, ConstantInputDecaysGeometrically)
{
    vesklib::DCFilter<float> filter;
    // Unprepared, the coefficient is 0.
    EXPECT_EQ (filter.getCoefficient(), 0.0f);

    filter.prepare (44100.0);
    const float r = (float) (1.0 - 126.0 / 44100.0);
    EXPECT_EQ (filter.getCoefficient(), r);

    const float c = 0.75f;
    float expected = c;
    for (int n = 0; n < 5; ++n)
    {
        // The input is constant, so after the first sample each output is r times the one before.
        EXPECT_EQ (filter.processSample (c), expected) << n;
        expected = r * expected;
    }

    filter.prepare (48000.0);
    // Preparing again recomputes r for the new rate and clears both states.
    EXPECT_EQ (filter.getCoefficient(), (float) (1.0 - 126.0 / 48000.0));
    EXPECT_EQ (filter.getPreviousInput(), 0.0f);
    EXPECT_EQ (filter.getPreviousOutput(), 0.0f);
}

TEST (DspDCFilter, RemovesDcAndPassesAudio)
{
    const double sampleRate = 48000.0;
    vesklib::DCFilter<float> filter;
    filter.prepare (sampleRate);

    auto data = sine (96000, 1000.0, sampleRate, 0.5f);
    for (auto& v : data)
        v += 0.3f;
    filter.process (data.data(), (int) data.size());

    double mean = 0.0;
    // The mean is taken over the second second only, after the filter has settled.
    for (size_t n = 48000; n < data.size(); ++n)
        mean += data[n];
    mean /= 48000.0;
    EXPECT_NEAR (mean, 0.0, 1.0e-3);
    EXPECT_NEAR (peakOf (data, 48000), 0.5, 0.01);

    // About 20 Hz: a 20 Hz tone loses roughly 3 dB.
    vesklib::DCFilter<float> low;
    low.prepare (sampleRate);
    auto tone = sine (96000, 20.0, sampleRate, 1.0f);
    low.process (tone.data(), (int) tone.size());
    // 0.707 is about −3 dB.
    EXPECT_NEAR (peakOf (tone, 48000), 0.707, 0.05);
}
