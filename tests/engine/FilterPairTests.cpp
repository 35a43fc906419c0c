/*
 * Checks that the engine's side-by-side filter code reproduces the scalar state variable filter
 * bit for bit. Saturation is compared in three ways: over every bit pattern in a range, over a
 * random sample of tiny values, and over a window of special values. Coefficients are compared
 * over a dense cutoff sweep at several rates and resonances. Whole pair runs are compared over 60
 * random blocks per scenario, checking samples, both state values and the coefficient bytes after
 * each block. Every comparison goes through bit patterns, so NaNs and signed zeros must match
 * exactly.
 */
#include <gtest/gtest.h>

#include "engine/FilterPairs.h"
#include "tests/engine/BitExact.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The filter pairs run side by side must give, bit for bit, what each filter's own process()
// gives: the saturation and the coefficients lane by lane, and whole runs of blocks.

namespace
{
using Filter = vesklib::StateVariableFilter<float>;
using bitexact::bitsOf;
using bitexact::expectSameSamples;

// Reinterprets a bit pattern as a float through memcpy, so the tests can step through consecutive
// floats by incrementing an integer; for positive floats, pattern b + 1 is the next larger float.
float floatOf (std::uint32_t b)
{
    float v;
    std::memcpy (&v, &b, sizeof v);
    return v;
}

// The special values are listed beside ordinary ones; since all checks compare bitsOf results, NaN
// inputs compare by pattern rather than always failing ==.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
} // namespace

TEST (FilterPairs, SaturationOfFourLanesIsTheScalarOneForEveryFloatItComputes)
{
    // Every float from a little below 1e-4 (where the scalar function changes form) to a little
    // above 10 (where it clips), both signs, four at a time.
    const std::uint32_t from = bitsOf (0.9e-4f), to = bitsOf (11.0f);
    // Every differing lane is counted, but ++mismatches only runs when the bits differ, so at most
    // the first nine mismatches are reported through ADD_FAILURE; the EXPECT_EQ on the total still
    // fails the test.
    std::uint64_t mismatches = 0;

    for (std::uint32_t sign : { 0u, 0x80000000u })
    {
        // Stepping by 4 with four lanes covers every bit pattern from from to to; the last group
        // may run up to three patterns past to, which only adds floats just above 11.
        for (std::uint32_t b = from; b <= to; b += 4)
        {
            float in[4], out[4];

            for (std::uint32_t lane = 0; lane < 4; ++lane)
                in[lane] = floatOf ((b + lane) | sign);

            engine::saturateFour (in, out);

            for (int lane = 0; lane < 4; ++lane)
                if (bitsOf (out[lane]) != bitsOf (Filter::saturate (in[lane])) && ++mismatches < 10)
                    ADD_FAILURE() << "saturation of " << in[lane] << ": " << out[lane] << " instead of " << Filter::saturate (in[lane]);
        }
    }

    EXPECT_EQ (mismatches, 0u);

    // Below 1e-4 (the scalar series) a dense random sample down to the smallest floats, both signs.
    juce::Random random (31);

    for (int i = 0; i < 1000000; ++i)
    {
        float in[4], out[4];

        for (auto& x : in)
            x = floatOf ((std::uint32_t) random.nextInt (std::numeric_limits<int>::max()) % from | (random.nextBool() ? 0x80000000u : 0u));

        engine::saturateFour (in, out);

        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (bitsOf (out[lane]), bitsOf (Filter::saturate (in[lane]))) << in[lane];
    }

    // The rest of the floats take the scalar path; a few of them, mixed with computed lanes.
    const float others[] = { 0.0f, -0.0f, 1.0e-30f, -3.0e-5f, 9.99e-5f, 1.0e-4f, 10.0f, 10.0001f, -57.0f, 1.0e30f,
                             inf, -inf, notANumber, -notANumber, std::numeric_limits<float>::denorm_min(), 0.5f, -2.25f, 9.5f };

    // A sliding window of four over the 18 values gives 15 calls, so each special value is tried
    // in more than one lane and next to different neighbours.
    for (size_t i = 0; i + 4 <= std::size (others); ++i)
    {
        float out[4];
        engine::saturateFour (others + i, out);

        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ (bitsOf (out[lane]), bitsOf (Filter::saturate (others[i + (size_t) lane]))) << others[i + (size_t) lane];
    }
}

TEST (FilterPairs, CoefficientsAreTheScalarOnesAtEveryRateAndResonance)
{
    juce::Random random (5);
    // The sweep multiplies by 1.0001 from 0.01 Hz to 120000 Hz, about 163,000 cutoffs a hundredth
    // of a percent apart; 20000 random values and the specials are added, and every rate and
    // resonance is checked against this list.
    std::vector<float> cutoff;

    // A fine sweep in frequency, up to beyond half the rate, plus random and special values.
    for (double f = 0.01; f < 120000.0; f *= 1.0001)
        cutoff.push_back ((float) f);

    for (int i = 0; i < 20000; ++i)
        cutoff.push_back (random.nextFloat() * 30000.0f);

    for (float special : { 0.0f, -0.0f, -1.0f, notANumber, inf, -inf, 1.0e30f, 18000.0f, 60.0f })
        cutoff.push_back (special);

    std::vector<float> g (cutoff.size()), h (cutoff.size()), k (cutoff.size());

    for (double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        // random.nextFloat() adds one random resonance to the list, drawn afresh for each rate.
        for (float resonance : { 0.0f, 0.3f, 0.5f, 1.0f, random.nextFloat() })
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << ", resonance " << resonance);
            const float damping = Filter::dampingFromResonance (resonance);
            const double twoR = 2.0 * (double) damping;
            // The period is rounded to float precision and then widened, and the same double goes
            // to both the batch and the scalar call, so any difference comes from the coefficient
            // code and not from the inputs.
            const double period = (double) (float) (1.0 / rate);

            // One batch call fills g, h and k for all cutoffs; each entry is then checked against
            // the scalar result, with k compared to gPlusTwoR.
            engine::coefficientsForCutoffs (cutoff.data(), (int) cutoff.size(), damping, twoR, period, g.data(), h.data(), k.data());

            for (size_t i = 0; i < cutoff.size(); ++i)
            {
                const auto c = Filter::coefficientsFor (cutoff[i], damping, twoR, period);
                ASSERT_EQ (bitsOf (g[i]), bitsOf (c.g)) << "cutoff " << cutoff[i];
                ASSERT_EQ (bitsOf (h[i]), bitsOf (c.h)) << "cutoff " << cutoff[i];
                ASSERT_EQ (bitsOf (k[i]), bitsOf (c.gPlusTwoR)) << "cutoff " << cutoff[i];
            }
        }
    }
}

namespace
{
// Cutoff buffers as the engine's fills make them, and as a host could push them past the ranges.
enum class Cutoffs { steady, smoothed, everySampleNew, outsideTheRange, steps };

// Gives the cutoff for sample n of stream 0 or 1. Steady is 1000 or 11000 Hz; smoothed swings 200
// ± 8000, dipping as low as −7800; everySampleNew spans 60..18000; steps rises 50 Hz every seven
// samples, e.g. n = 20 on stream 1 gives 50 × (2 + 1) = 150; outsideTheRange picks NaN, −5, 1e9, 0
// or infinity one time in three. Only the last two draw from random.
float cutoffAt (Cutoffs kind, int n, int stream, juce::Random& random)
{
    switch (kind)
    {
        case Cutoffs::steady:          return stream == 0 ? 1000.0f : 11000.0f;
        case Cutoffs::smoothed:        return 200.0f + 8000.0f * (float) std::sin (n * 0.01 + stream);
        case Cutoffs::everySampleNew:  return 60.0f + random.nextFloat() * 17940.0f;
        case Cutoffs::steps:           return 50.0f * (float) (n / 7 + stream);
        case Cutoffs::outsideTheRange:
        default:
        {
            const float values[] = { notANumber, -5.0f, 1.0e9f, 0.0f, inf };
            return random.nextInt (3) == 0 ? values[random.nextInt (5)] : random.nextFloat() * 30000.0f;
        }
    }
}

// One scenario: onePair passes no second pair and checks only filters 0 and 1; sharedCutoff hands
// both pairs the same cutoff buffer; level scales the random input, so 60 drives the saturation
// hard.
struct PairRun
{
    const char* name;
    double rateA, rateB;       // the sample rates the two filters of the first pair are prepared at
    bool onePair, sharedCutoff;
    Cutoffs cutoffs;
    float level;
};
} // namespace

TEST (FilterPairs, SideBySideIsEachFiltersOwnProcessBlockAfterBlock)
{
    const PairRun runs[] = {
        { "steady cutoffs",              48000.0, 48000.0, false, false, Cutoffs::steady, 1.0f },
        { "smoothed cutoffs",            44100.0, 44100.0, false, false, Cutoffs::smoothed, 1.0f },
        { "a new cutoff every sample",   96000.0, 96000.0, false, false, Cutoffs::everySampleNew, 1.0f },
        { "cutoffs outside the range",   22050.0, 22050.0, false, false, Cutoffs::outsideTheRange, 1.0f },
        { "stepped cutoffs, loud input", 48000.0, 48000.0, false, false, Cutoffs::steps, 60.0f },
        { "both pairs on one cutoff",    48000.0, 48000.0, false, true, Cutoffs::smoothed, 1.0f },
        { "one pair alone",              88200.0, 88200.0, true, false, Cutoffs::everySampleNew, 1.0f },
        { "a pair at two rates",         44100.0, 48000.0, false, false, Cutoffs::smoothed, 1.0f },
    };

    juce::Random random (11);

    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.name);
        // Both arrays are prepared alike and keep their state across all 60 blocks, so a
        // divergence in one block also shows up in later ones.
        Filter reference[4], sideBySide[4];

        for (int f = 0; f < 4; ++f)
        {
            const double rate = f == 1 ? run.rateB : run.rateA;
            reference[f].prepare (rate);
            sideBySide[f].prepare (rate);
        }

        // Running sample count across blocks, so smoothed and stepped cutoffs continue where the
        // previous block stopped.
        int position = 0;

        for (int block = 0; block < 60; ++block)
        {
            SCOPED_TRACE (block);

            // Modes 0 to 3 and one outside them, resonances anywhere in 0..1, blocks of 0 to 300.
            const int modes[2] = { random.nextInt (5), random.nextInt (5) };
            const float resonances[2] = { random.nextFloat(), random.nextInt (4) == 0 ? 1.0f : random.nextFloat() };
            // One block in six is 0 to 8 samples long, covering empty and very short blocks; the
            // rest are 1 to 300.
            const int length = random.nextInt (6) == 0 ? random.nextInt (9) : 1 + random.nextInt (300);

            std::vector<float> cutoff[2], expected[4], actual[4];

            // When sharedCutoff is set, stream 1 copies stream 0 instead of drawing, so reference
            // filters 2 and 3 see the same values the shared pointer gives the pair code.
            for (int s = 0; s < 2; ++s)
                for (int n = 0; n < length; ++n)
                    cutoff[s].push_back (run.sharedCutoff && s == 1 ? cutoff[0][(size_t) n]
                                                                     : cutoffAt (run.cutoffs, position + n, s, random));

            for (int f = 0; f < 4; ++f)
            {
                for (int n = 0; n < length; ++n)
                    expected[f].push_back ((random.nextFloat() * 2.0f - 1.0f) * run.level);

                // The input is copied before the reference filters it in place, so both paths
                // start from the same samples.
                actual[f] = expected[f];
                // Filters 0 and 1 form the first pair, 2 and 3 the second; each pair shares one
                // cutoff buffer, resonance and mode.
                const int pair = f / 2;
                reference[f].process (expected[f].data(), cutoff[pair].data(), length, resonances[pair], modes[pair]);
            }

            const float* secondCutoff = run.sharedCutoff ? cutoff[0].data() : cutoff[1].data();
            const engine::FilterPair first { { &sideBySide[0], &sideBySide[1] }, { actual[0].data(), actual[1].data() },
                                             cutoff[0].data(), resonances[0], modes[0] };
            const engine::FilterPair second { { &sideBySide[2], &sideBySide[3] }, { actual[2].data(), actual[3].data() },
                                              secondCutoff, resonances[1], modes[1] };
            // Runs both pairs in one call, or the first alone when onePair is set; reference
            // filters 2 and 3 still run in that case but are not compared.
            engine::runFilterPairs (first, run.onePair ? nullptr : &second, length);

            for (int f = 0; f < (run.onePair ? 2 : 4); ++f)
            {
                SCOPED_TRACE (testing::Message() << "filter " << f << ", mode " << modes[f / 2]);

                ASSERT_NO_FATAL_FAILURE (expectSameSamples (actual[f], expected[f]));

                // State is compared as well as output, since a difference that has not yet reached
                // the samples would surface in a later block.
                ASSERT_EQ (bitsOf (sideBySide[f].getState1()), bitsOf (reference[f].getState1()));
                ASSERT_EQ (bitsOf (sideBySide[f].getState2()), bitsOf (reference[f].getState2()));

                const auto a = sideBySide[f].getCoefficients(), b = reference[f].getCoefficients();
                // A byte compare of the whole coefficient record, so coefficients from
                // out-of-range cutoffs must match by pattern even when they are NaN.
                ASSERT_EQ (std::memcmp (&a, &b, sizeof a), 0);
            }

            position += length;
        }
    }
}
