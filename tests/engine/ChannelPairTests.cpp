/*
 * Checks that each engine object's two-channel processPair gives, bit for bit, the same output and
 * the same internal state as running each channel through its own object's single-channel process.
 * Stutter, DelayLine and DCFilter each get four objects: two run as a pair, two run alone on the
 * same inputs and controls, and every random block compares the outputs and each exposed state
 * field. The Stutter and delay tests run twice, the second time with one channel a sample ahead,
 * so the pair path cannot assume both objects share positions. A last test checks the block form
 * of equalPowerGains against its per-position form.
 */
#include <gtest/gtest.h>

#include "engine/DCFilter.h"
#include "engine/DelayLine.h"
#include "engine/FastCos.h"
#include "engine/Stutter.h"
#include "tests/engine/BitExact.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <vector>

// Objects of the two channels that share their bookkeeping run as a pair; each channel must come
// out exactly as from its own object, and objects that have not run in step must still do so.

namespace
{
using bitexact::bitsOf;
using bitexact::expectSameSamples;

// Mixed now and then into the size, speed and time controls, so both paths must handle a NaN
// control the same way down to the bits.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Draws length values uniformly in [-level, level). Each call advances random, so the order of
// calls decides which values each vector gets.
std::vector<float> noise (juce::Random& random, int length, float level)
{
    std::vector<float> v ((size_t) length);

    for (auto& x : v)
        x = (random.nextFloat() * 2.0f - 1.0f) * level;

    return v;
}

// Which way a pair starts: in step, or with one object a sample ahead of the other.
struct PairStart
{
    const char* name;
    bool inStep;
};

// Each test runs once per entry. The generator is seeded again inside the loop, so both starts see
// identical control streams.
const PairStart pairStarts[] = { { "in step", true }, { "one object a sample ahead", false } };
} // namespace

TEST (ChannelPairs, StutterPairIsEachObjectsOwnProcess)
{
    for (const auto& start : pairStarts)
    {
        SCOPED_TRACE (start.name);
        juce::Random random (21);
        // pairA and pairB go through processPair, while aloneA and aloneB each run through their
        // own process on the same arrays and are the reference.
        Stutter pairA, pairB, aloneA, aloneB;

        for (auto* s : { &pairA, &pairB, &aloneA, &aloneB })
        {
            // All four get the same capacity and rate, so any difference can only come from the
            // pair path.
            s->setMaxSize (Stutter::initialCapacity);
            s->prepare (48000.0);
        }

        // Only the b objects step, with identical arguments in the pair and alone, so pairB still
        // equals aloneB while pairA and pairB are a sample out of step.
        if (! start.inStep)
        {
            pairB.processSample (0.5f, 100.0f, 2.0f, 1.0f);
            aloneB.processSample (0.5f, 100.0f, 2.0f, 1.0f);
        }

        for (int block = 0; block < 150; ++block)
        {
            SCOPED_TRACE (block);
            // About one block in six is 0, 1 or 2 samples long, which tries empty and tiny blocks;
            // the rest run 1 to 700 samples.
            const int length = random.nextInt (6) == 0 ? random.nextInt (3) : 1 + random.nextInt (700);
            std::vector<float> size ((size_t) length), repeats ((size_t) length), speed ((size_t) length);

            // Slice lengths from below the two-sample floor to beyond the capacity, repeats from
            // none to beyond the ceiling, speeds beyond the parameter's range, now and then a NaN.
            const float baseSize = random.nextInt (5) == 0 ? random.nextFloat() * 200000.0f : random.nextFloat() * 3000.0f;
            // One time in three, repeats are whole numbers 0..1999; otherwise they are hundredths
            // 0..19.99, so fractional repeat counts are tried too.
            const float baseRepeats = (float) random.nextInt (2000) * (random.nextInt (3) == 0 ? 1.0f : 0.01f);

            for (int n = 0; n < length; ++n)
            {
                // Size rises by 0.7 samples per sample inside the block, so the slice length
                // changes mid-block; about one sample in 500 is NaN.
                size[(size_t) n] = random.nextInt (500) == 0 ? notANumber : baseSize + (float) n * 0.7f;
                repeats[(size_t) n] = baseRepeats;
                // Speeds lie in [-3, 3).
                speed[(size_t) n] = random.nextInt (500) == 0 ? notANumber : -3.0f + random.nextFloat() * 6.0f;
            }

            // Each channel gets different noise, so a mix-up of the channels inside processPair
            // would show.
            const auto inA = noise (random, length, 1.0f), inB = noise (random, length, 1.0f);
            std::vector<float> outA ((size_t) length), outB ((size_t) length), expectedA ((size_t) length), expectedB ((size_t) length);

            Stutter::processPair (pairA, pairB, inA.data(), inB.data(), outA.data(), outB.data(),
                                  size.data(), repeats.data(), speed.data(), length);
            aloneA.process (inA.data(), expectedA.data(), size.data(), repeats.data(), speed.data(), length);
            aloneB.process (inB.data(), expectedB.data(), size.data(), repeats.data(), speed.data(), length);

            expectSameSamples (outA, expectedA);
            expectSameSamples (outB, expectedB);

            // Every exposed state field must match as well, because a state difference could stay
            // silent for several blocks. Speed and read position are floats and are compared by
            // their bits.
            for (const auto& [pair, alone] : { std::pair { &pairA, &aloneA }, std::pair { &pairB, &aloneB } })
            {
                ASSERT_EQ (pair->getSliceSize(), alone->getSliceSize());
                ASSERT_EQ (pair->getRepeats(), alone->getRepeats());
                ASSERT_EQ (bitsOf (pair->getSpeed()), bitsOf (alone->getSpeed()));
                ASSERT_EQ (pair->getCycleLength(), alone->getCycleLength());
                ASSERT_EQ (pair->getCounter(), alone->getCounter());
                ASSERT_EQ (pair->isHolding(), alone->isHolding());
                ASSERT_EQ (pair->getWritePosition(), alone->getWritePosition());
                ASSERT_EQ (bitsOf (pair->getReadPosition()), bitsOf (alone->getReadPosition()));
            }
        }
    }
}

TEST (ChannelPairs, DelayLinePairIsEachLinesOwnProcess)
{
    for (const auto& start : pairStarts)
    {
        SCOPED_TRACE (start.name);
        juce::Random random (22);
        std::vector<vesklib::DelayLine<float>> lines (4);   // pair a, pair b, alone a, alone b

        for (auto& line : lines)
        {
            // Memory is sized for 44.1 kHz and then prepared at 48 kHz, the same for all four
            // lines.
            line.setMemorySize (vesklib::DelayLine<float>::memorySizeFor (44100.0));
            line.prepare (48000.0);
        }

        if (! start.inStep)
        {
            lines[1].processSample (0.5f, 10.0f, 0.5f, 0.5f);
            lines[3].processSample (0.5f, 10.0f, 0.5f, 0.5f);
        }

        for (int block = 0; block < 150; ++block)
        {
            SCOPED_TRACE (block);
            const int length = random.nextInt (6) == 0 ? random.nextInt (3) : 1 + random.nextInt (700);
            std::vector<float> time ((size_t) length), feedback ((size_t) length), mix ((size_t) length);

            // Times that glide, jump, fold down by octaves or are not numbers; feedback up to 1;
            // mix anywhere in 0..1.
            const float baseTime = random.nextInt (4) == 0 ? random.nextFloat() * 240000.0f : random.nextFloat() * 1000.0f;

            for (int n = 0; n < length; ++n)
            {
                // Time swings ±40 ms around its base on a slow sine. One base in four reaches
                // 240000 ms, deep into the folding, and about one sample in 300 is NaN.
                time[(size_t) n] = random.nextInt (300) == 0 ? notANumber : baseTime + 40.0f * (float) std::sin (n * 0.01);
                feedback[(size_t) n] = random.nextFloat();
                // One mix value in ten is exactly 0 or 1, the ends of the range.
                mix[(size_t) n] = random.nextInt (10) == 0 ? (float) random.nextInt (2) : random.nextFloat();
            }

            auto a = noise (random, length, 1.0f), b = noise (random, length, 1.0f);
            // Delay lines work in place, so each reference copy starts from the same input before
            // either path overwrites its buffer.
            auto expectedA = a, expectedB = b;

            vesklib::DelayLine<float>::processPair (lines[0], lines[1], a.data(), b.data(), time.data(), feedback.data(),
                                                    mix.data(), length);
            lines[2].process (expectedA.data(), time.data(), feedback.data(), mix.data(), length);
            lines[3].process (expectedB.data(), time.data(), feedback.data(), mix.data(), length);

            expectSameSamples (a, expectedA);
            expectSameSamples (b, expectedB);

            for (int i = 0; i < 2; ++i)
            {
                const auto& pair = lines[(size_t) i];
                const auto& alone = lines[(size_t) i + 2];
                ASSERT_EQ (pair.getWriteIndex(), alone.getWriteIndex());
                ASSERT_EQ (bitsOf (pair.getLastOutput()), bitsOf (alone.getLastOutput()));
                ASSERT_EQ (bitsOf (pair.getRequestedDelay()), bitsOf (alone.getRequestedDelay()));
                ASSERT_EQ (bitsOf (pair.getSmoother().current), bitsOf (alone.getSmoother().current));
                ASSERT_EQ (bitsOf (pair.getSmoother().step), bitsOf (alone.getSmoother().step));
                // The whole memory is compared, so the recorded history must match and not just
                // the output.
                ASSERT_EQ (pair.getMemory(), alone.getMemory());
            }
        }
    }
}

// No out-of-step start here. Instead the channels differ in level, 4 against 0.01, so any state
// shared between them would show in the quieter one.
TEST (ChannelPairs, DCFilterPairIsEachFiltersOwnProcess)
{
    juce::Random random (23);
    vesklib::DCFilter<float> pairA, pairB, aloneA, aloneB;

    for (auto* f : { &pairA, &pairB, &aloneA, &aloneB })
        f->prepare (44100.0);

    for (int block = 0; block < 50; ++block)
    {
        // The length can be 0, giving an empty block.
        const int length = random.nextInt (600);
        auto a = noise (random, length, 4.0f), b = noise (random, length, 0.01f);
        auto expectedA = a, expectedB = b;

        vesklib::DCFilter<float>::processPair (pairA, pairB, a.data(), b.data(), length);
        aloneA.process (expectedA.data(), length);
        aloneB.process (expectedB.data(), length);

        expectSameSamples (a, expectedA);
        expectSameSamples (b, expectedB);
        // One state field per channel is checked; the bit-equal outputs cover the rest.
        ASSERT_EQ (bitsOf (pairA.getPreviousOutput()), bitsOf (aloneA.getPreviousOutput()));
        ASSERT_EQ (bitsOf (pairB.getPreviousInput()), bitsOf (aloneB.getPreviousInput()));
    }
}

TEST (ChannelPairs, EqualPowerGainsOfABlockAreEachPositionsGains)
{
    // Every float from 0 to 1 a few thousand steps apart, the ends, and beyond them.
    std::vector<float> position;

    // Each step adds 1e-4 and then moves one float further up with nextafter, giving about ten
    // thousand strictly rising positions from 0 to 1.
    for (float p = 0.0f; p <= 1.0f; p = std::nextafter (p + 1.0e-4f, 2.0f))
        position.push_back (p);

    // Negative zero, 1 again, positions outside 0..1, a tiny positive value and NaN: the block
    // form must treat each one bit for bit as the scalar form does, whatever that gives.
    for (float p : { -0.0f, 1.0f, 1.5f, -0.25f, 1.0e-30f, notANumber })
        position.push_back (p);

    std::vector<float> atStart (position.size()), atEnd (position.size());
    vesklib::equalPowerGains (position.data(), atStart.data(), atEnd.data(), (int) position.size());

    for (size_t n = 0; n < position.size(); ++n)
    {
        const auto gains = vesklib::equalPowerGains (position[n]);
        // Streaming the position makes the failure message name the input that differs.
        ASSERT_EQ (bitsOf (atStart[n]), bitsOf (gains.atStart)) << position[n];
        ASSERT_EQ (bitsOf (atEnd[n]), bitsOf (gains.atEnd)) << position[n];
    }
}
